import { PlaceholderPage } from "../frame/PlaceholderPage";

export function ArchivistPage() {
  return <PlaceholderPage title="Archivist" />;
}

export default ArchivistPage;
