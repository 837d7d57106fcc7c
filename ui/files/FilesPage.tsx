import { PlaceholderPage } from "../frame/PlaceholderPage";

export function FilesPage() {
  return <PlaceholderPage title="Files" />;
}

export default FilesPage;
