// Display tables for the archive's categories and media kinds.

export interface CategoryBadgeClasses {
  bg: string;
  text: string;
  border: string;
}

const badge = (bg: string, text: string, border: string): CategoryBadgeClasses => ({ bg, text, border });

const PROJECTS = badge("bg-amber-900/40", "text-amber-300", "border-amber-800");
const TECHNICAL = badge("bg-cyan-900/40", "text-cyan-300", "border-cyan-800");
const MISCELLANEOUS = badge("bg-zinc-800", "text-zinc-400", "border-zinc-700");

export const CATEGORY_BADGE_CLASSES: Readonly<Record<string, CategoryBadgeClasses>> = {
  documents: badge("bg-sky-900/40", "text-sky-300", "border-sky-800"),
  media: badge("bg-fuchsia-900/40", "text-fuchsia-300", "border-fuchsia-800"),
  projects: PROJECTS,
  reference: badge("bg-emerald-900/40", "text-emerald-300", "border-emerald-800"),
  creative: badge("bg-rose-900/40", "text-rose-300", "border-rose-800"),
  technical: TECHNICAL,
  miscellaneous: MISCELLANEOUS,
  structural: badge("bg-blue-900/40", "text-blue-300", "border-blue-800"),
  process: badge("bg-green-900/40", "text-green-300", "border-green-800"),
  ontological: badge("bg-teal-900/40", "text-teal-300", "border-teal-800"),
  civilizational: PROJECTS,
  applied: TECHNICAL,
};

export const CATEGORY_COLORS: Readonly<Record<string, string>> = {
  documents: "#075985",
  media: "#701a75",
  projects: "#78350f",
  reference: "#064e3b",
  creative: "#881337",
  technical: "#164e63",
  miscellaneous: "#27272a",
  structural: "#1e3a5f",
  process: "#14532d",
  ontological: "#0f766e",
  civilizational: "#78350f",
  applied: "#164e63",
};

export const CATEGORY_BAR_CLASSES: Readonly<Record<string, string>> = {
  documents: "bg-sky-500",
  media: "bg-fuchsia-500",
  projects: "bg-amber-500",
  reference: "bg-emerald-500",
  creative: "bg-rose-500",
  technical: "bg-cyan-500",
  miscellaneous: "bg-zinc-500",
  structural: "bg-blue-500",
  process: "bg-green-500",
  ontological: "bg-teal-500",
  civilizational: "bg-amber-500",
  applied: "bg-cyan-500",
};

export const MEDIA_KIND_LABELS: Readonly<Record<string, string>> = {
  document: "Document",
  image: "Image",
  video: "Video",
  audio: "Audio",
  archive: "Archive",
  other: "Asset",
};

/** The badge classes of a category; keys outside the table (case included) look miscellaneous. */
export function categoryBadgeClasses(category: string | null | undefined): CategoryBadgeClasses {
  const key = category ?? "";
  return Object.hasOwn(CATEGORY_BADGE_CLASSES, key) ? CATEGORY_BADGE_CLASSES[key] : MISCELLANEOUS;
}

export function mediaKindLabel(mediaKind: string): string {
  return Object.hasOwn(MEDIA_KIND_LABELS, mediaKind) ? MEDIA_KIND_LABELS[mediaKind] : "Asset";
}
