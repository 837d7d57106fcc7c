import { PlaceholderPage } from "../pages/PlaceholderPage";

export function ExplorerPage() {
  return <PlaceholderPage title="Explorer" />;
}

export default ExplorerPage;
