import { PlaceholderPage } from "../pages/PlaceholderPage";

export function FilesPage() {
  return <PlaceholderPage title="Files" />;
}

export default FilesPage;
