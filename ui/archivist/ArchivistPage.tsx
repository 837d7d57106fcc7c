import { PlaceholderPage } from "../pages/PlaceholderPage";

export function ArchivistPage() {
  return <PlaceholderPage title="Archivist" />;
}

export default ArchivistPage;
