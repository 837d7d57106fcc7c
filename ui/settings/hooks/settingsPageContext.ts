// What the Settings page shares with its cards: the record and its save, the security and theme
// providers, the opening reads and the local copies that follow the record.
import { createContext, useContext, useEffect, useRef, useState, type RefObject } from "react";
import type { SettingsRecord } from "../../api";
import type { SecurityContextValue, ThemeContextValue } from "../../frame";
import type { SaveInput } from "../rules";
import type { OpeningReads } from "./useOpeningReads";

/** A field's text that takes the record's value on every new record, except while it has focus. */
export interface RecordCopy {
  text: string;
  setText: (text: string) => void;
  ref: RefObject<HTMLInputElement | null>;
}

export interface SettingsPageValue {
  /** The record as last read: what the controls show. */
  settings: SettingsRecord;
  saving: boolean;
  error: string | null;
  save: (input: SaveInput) => Promise<void>;
  reload: () => void;
  security: SecurityContextValue;
  theme: ThemeContextValue;
  reads: OpeningReads;
  libraryRoot: RecordCopy;
  knownContexts: RecordCopy;
}

export const SettingsPageContext = createContext<SettingsPageValue | null>(null);

export function useSettingsPage(): SettingsPageValue {
  const value = useContext(SettingsPageContext);
  if (!value) throw new Error("A Settings card is shown outside the Settings page.");
  return value;
}

export function useRecordCopy(settings: SettingsRecord | null, select: (record: SettingsRecord) => string): RecordCopy {
  const [text, setText] = useState(() => (settings ? select(settings) : ""));
  const ref = useRef<HTMLInputElement | null>(null);
  useEffect(() => {
    if (!settings) return;
    const field = ref.current;
    if (field && field.ownerDocument.activeElement === field) return;
    setText(select(settings));
  }, [settings, select]);
  return { text, setText, ref };
}
