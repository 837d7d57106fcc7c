import { PlaceholderPage } from "../pages/PlaceholderPage";

export function KnowledgeConstellationPage() {
  return <PlaceholderPage title="Mapping" />;
}

export default KnowledgeConstellationPage;
