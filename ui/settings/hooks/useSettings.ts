// The Settings page's data hook: the settings record and its save model.
import { useEffect, useState, useSyncExternalStore } from "react";
import { getSettings, saveSettings, type SettingsRecord } from "../../api";
import { createSettingsStore, type SaveInput, type SettingsStore } from "../rules";

export interface UseSettingsResult {
  settings: SettingsRecord | null;
  saving: boolean;
  error: string | null;
  /** Sends the change over the group's working copy, then reads again; never rejects. */
  save: (input: SaveInput) => Promise<void>;
  /** Starts a new read and returns at once. */
  reload: () => void;
}

function defaultStore(): SettingsStore {
  return createSettingsStore({ read: getSettings, write: saveSettings });
}

export function useSettings(makeStore: () => SettingsStore = defaultStore): UseSettingsResult {
  const [store] = useState(makeStore);
  const { settings, saving, error } = useSyncExternalStore(store.subscribe, store.getSnapshot);
  useEffect(() => {
    void store.reload();
  }, [store]);
  const [reload] = useState(() => () => void store.reload());
  return { settings, saving, error, save: store.save, reload };
}
