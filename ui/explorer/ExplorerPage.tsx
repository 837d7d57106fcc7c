import { PlaceholderPage } from "../frame/PlaceholderPage";

export function ExplorerPage() {
  return <PlaceholderPage title="Explorer" />;
}

export default ExplorerPage;
