// Settings: the Settings page with its cards, save model and rules.
export { SettingsPage } from "./SettingsPage";
