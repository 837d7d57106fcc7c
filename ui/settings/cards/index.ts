// The Settings page's cards and the pieces they are built of.
export { AccountTrustSection } from "./AccountTrustSection";
export { ArchivistSettingsSection } from "./ArchivistSettingsSection";
export { ClassificationSection } from "./ClassificationSection";
export { CloudDriveSection } from "./CloudDriveSection";
export { CloudProviderSection } from "./CloudProviderSection";
export { ContinuityAnchorSection } from "./ContinuityAnchorSection";
export { EdgeProviderSection } from "./EdgeProviderSection";
export { HardwareRenderingSection } from "./HardwareRenderingSection";
export { LibraryStorageSection } from "./LibraryStorageSection";
export { LocalProviderSection } from "./LocalProviderSection";
export { MeaningFeedbackSection } from "./MeaningFeedbackSection";
export { ProcessingPreferenceSection } from "./ProcessingPreferenceSection";
export { SecurityVaultSection } from "./SecurityVaultSection";
export { ServerConnectionSection } from "./ServerConnectionSection";
export { SyncSection } from "./SyncSection";
export { TelegramBotSection } from "./TelegramBotSection";
export { ThemeSection } from "./ThemeSection";
