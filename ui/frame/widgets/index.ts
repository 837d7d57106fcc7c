// The shared archive widgets: the category and media-kind tables, the category badge, the item
// card, and the sandbox of a frame that shows an archived document.
export {
  CATEGORY_BADGE_CLASSES,
  CATEGORY_BAR_CLASSES,
  CATEGORY_COLORS,
  MEDIA_KIND_LABELS,
  categoryBadgeClasses,
  mediaKindLabel,
  type CategoryBadgeClasses,
} from "./categoryPalette";
export { CategoryBadge, type CategoryBadgeProps } from "./CategoryBadge";
export { FrameworkCard, type FrameworkCardProps } from "./FrameworkCard";
export { documentFrameSandbox } from "./documentFrame";
