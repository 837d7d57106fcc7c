// Explorer and search (subsystem 7): the Explorer page and the Search page.
export { ExplorerPage } from "./ExplorerPage";
export { SearchPage } from "./SearchPage";
