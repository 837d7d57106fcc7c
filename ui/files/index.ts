// Files (subsystem 6): the Files page.
export { FilesPage } from "./FilesPage";
