// The fixed choices of the Settings cards, in the order they are shown.
import {
  BUILT_IN_AUTHENTICATORS,
  type ArchivistRoutingMode,
  type ProcessingPreference,
  type ThemePalette,
  type VisualQuality,
} from "../../api";
import type { MeaningFeedbackOption } from "./settingsSave";

export interface Choice<V extends string = string> {
  value: V;
  label: string;
  description?: string;
}

/** The tiles shown while the server names no authenticators. */
export const DEFAULT_AUTHENTICATORS = BUILT_IN_AUTHENTICATORS;

export const folderStrategyOptions: readonly Choice[] = [
  { value: "category_only", label: "Category only", description: "Store directly under the category folder." },
  {
    value: "type_then_category",
    label: "Type then category",
    description: "Separate by media type first, then conceptual category.",
  },
  {
    value: "type_then_context",
    label: "Type then context",
    description: "Separate by media type first, then user or inferred context.",
  },
];

export const continuityChannelOptions: readonly Choice[] = ["stable", "ui_lab", "director_testbed"].map((value) => ({
  value,
  label: value,
}));

export const materializationOptions: readonly Choice[] = [
  { value: "on_demand", label: "On demand" },
  { value: "metadata_first", label: "Metadata first" },
  { value: "full_replica", label: "Full replica" },
];

export const remoteProviderOptions: readonly Choice[] = [
  { value: "", label: "Not selected" },
  { value: "google", label: "Google Drive" },
  { value: "dropbox", label: "Dropbox" },
];

export const archivistRoutingOptions: readonly Choice<ArchivistRoutingMode>[] = [
  {
    value: "follow_ai_preference",
    label: "Follow AI preference",
    description: "Use the global cloud/local/edge routing policy.",
  },
  {
    value: "privacy_first",
    label: "Privacy first",
    description: "Prefer local, then edge. Cloud fallback is optional.",
  },
  { value: "local_only", label: "Local only", description: "Use the configured local model only." },
  { value: "edge_only", label: "Edge only", description: "Use the configured edge runtime only." },
  { value: "cloud_only", label: "Cloud only", description: "Use the active cloud provider only." },
  { value: "quality_first", label: "Quality first", description: "Prefer cloud, then edge, then local." },
];

export const meaningFeedbackOptions: readonly (Choice<MeaningFeedbackOption> & { description: string })[] = [
  {
    value: "share_anonymized_classification_corrections",
    label: "Classification corrections",
    description: "Future anonymous category/form correction signal.",
  },
  {
    value: "share_significance_feedback",
    label: "Significance feedback",
    description: "Future anonymous temporary/durable/lifetime weighting signal.",
  },
  {
    value: "share_emotional_weight_feedback",
    label: "Emotional weight feedback",
    description: "Future anonymous valence/intensity correction signal.",
  },
];

export const themeColorFields: readonly { key: keyof ThemePalette; label: string; hint: string }[] = [
  { key: "primary", label: "Primary", hint: "Active nav, primary buttons, focus glow" },
  { key: "secondary", label: "Secondary", hint: "Headings and links" },
  { key: "tertiary", label: "Tertiary", hint: "Subdued highlights, edges in mapping view" },
  { key: "accent", label: "Accent", hint: "Selection, hover emphasis" },
  { key: "bg", label: "Background", hint: "App canvas" },
  { key: "surface", label: "Surface", hint: "Cards, sidebar, panels" },
  { key: "text", label: "Text", hint: "Default foreground" },
];

export const processingPreferenceOptions: readonly Choice<ProcessingPreference>[] = [
  { value: "cloud_first", label: "Cloud first", description: "Use cloud, fall back to local if unavailable" },
  { value: "local_first", label: "Local first", description: "Use local model, fall back to cloud" },
  { value: "edge_first", label: "Edge first", description: "Use LAN/OpenAI-compatible edge, then local/cloud" },
  { value: "cloud_only", label: "Cloud only", description: "Always use cloud - error if unreachable" },
  { value: "local_only", label: "Local only", description: "Always use local - works offline" },
  { value: "edge_only", label: "Edge only", description: "Always use the configured edge runtime" },
];

export const visualQualityOptions: readonly Choice<VisualQuality>[] = [
  { value: "economy", label: "Economy" },
  { value: "balanced", label: "Balanced" },
  { value: "high", label: "High density" },
];

/** The document forms whose default category the classification card sets. */
export const shownDocumentForms = ["whitepaper", "legal_filing", "research_paper"] as const;
