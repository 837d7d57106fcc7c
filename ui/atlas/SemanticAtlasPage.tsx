import { PlaceholderPage } from "../pages/PlaceholderPage";

export function SemanticAtlasPage() {
  return <PlaceholderPage title="Atlas" />;
}

export default SemanticAtlasPage;
