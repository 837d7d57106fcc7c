import { PlaceholderPage } from "../pages/PlaceholderPage";

export function SettingsPage() {
  return <PlaceholderPage title="Settings" />;
}

export default SettingsPage;
