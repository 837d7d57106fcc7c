// The Settings page: one column of cards, each saving by itself through the page's save model.
import { useSecurity, useTheme } from "../frame";
import type { SettingsRecord } from "../api";
import {
  AccountTrustSection,
  ArchivistSettingsSection,
  ClassificationSection,
  CloudDriveSection,
  CloudProviderSection,
  ContinuityAnchorSection,
  EdgeProviderSection,
  HardwareRenderingSection,
  LibraryStorageSection,
  LocalProviderSection,
  MeaningFeedbackSection,
  ProcessingPreferenceSection,
  SecurityVaultSection,
  ServerConnectionSection,
  SyncSection,
  TelegramBotSection,
  ThemeSection,
} from "./cards";
import {
  ConnectorsProvider,
  SettingsPageContext,
  useOpeningReads,
  useRecordCopy,
  useSettings,
  type SettingsPageValue,
} from "./hooks";
import { joinKnownContexts } from "./rules";

const libraryRootOf = (record: SettingsRecord) => record.frameworks_root;
const knownContextsOf = (record: SettingsRecord) => joinKnownContexts(record.library.known_contexts);

export function SettingsPage() {
  const { settings, saving, error, save, reload } = useSettings();
  const security = useSecurity();
  const theme = useTheme();
  const reads = useOpeningReads();
  const libraryRoot = useRecordCopy(settings, libraryRootOf);
  const knownContexts = useRecordCopy(settings, knownContextsOf);

  if (!settings) {
    return (
      <div className="flex h-full w-full items-center justify-center text-sm text-zinc-500">
        {error ?? "Loading settings..."}
      </div>
    );
  }

  const page: SettingsPageValue = {
    settings,
    saving,
    error,
    save,
    reload,
    security,
    theme,
    reads,
    libraryRoot,
    knownContexts,
  };

  return (
    <SettingsPageContext.Provider value={page}>
      <div className="h-full overflow-y-auto">
        <div className="mx-auto flex max-w-5xl flex-col gap-10 p-8">
          <header>
            <h1 className="text-2xl font-bold text-zinc-100">Settings</h1>
            <p className="mt-1 text-sm text-zinc-500">
              Configure security, accounts, AI providers, storage, and continuity.
            </p>
            {error ? (
              <p
                role="alert"
                className="mt-3 rounded-lg border border-red-500/40 bg-red-500/10 px-3 py-2 text-sm text-red-300"
              >
                {error}
              </p>
            ) : null}
          </header>
          <ConnectorsProvider>
            <AccountTrustSection />
            <CloudDriveSection />
          </ConnectorsProvider>
          <SecurityVaultSection />
          <ContinuityAnchorSection />
          <ServerConnectionSection />
          <LibraryStorageSection />
          <ClassificationSection />
          <ArchivistSettingsSection />
          <MeaningFeedbackSection />
          <ThemeSection />
          <HardwareRenderingSection />
          <ProcessingPreferenceSection />
          <CloudProviderSection />
          <LocalProviderSection />
          <EdgeProviderSection />
          <SyncSection />
          <TelegramBotSection />
        </div>
      </div>
    </SettingsPageContext.Provider>
  );
}

export default SettingsPage;
