import { PlaceholderPage } from "./PlaceholderPage";

export function IntakePlaceholderPage() {
  return <PlaceholderPage title="Intake" />;
}

export default IntakePlaceholderPage;
