import { PlaceholderPage } from "../frame/PlaceholderPage";

export function SemanticAtlasPage() {
  return <PlaceholderPage title="Atlas" />;
}

export default SemanticAtlasPage;
