// The Settings page's state: the record and its save, the opening reads, the page's context and
// the connectors' shared state.
export { ConnectorsProvider } from "./ConnectorsProvider";
export { SettingsPageContext, useRecordCopy, useSettingsPage, type SettingsPageValue } from "./settingsPageContext";
export { useConnectorsContext } from "./useConnectors";
export { useOpeningReads } from "./useOpeningReads";
export { useSettings } from "./useSettings";
export {
  useAuthenticatorApp,
  useLinkedSsoCheck,
  useSecurityKeys,
  type AuthenticatorApp,
  type AuthenticatorMessages,
  type SecurityKeys,
} from "./useVaultAuthenticators";
