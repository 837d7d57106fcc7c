import { PlaceholderPage } from "../frame/PlaceholderPage";

export function KnowledgeConstellationPage() {
  return <PlaceholderPage title="Mapping" />;
}

export default KnowledgeConstellationPage;
