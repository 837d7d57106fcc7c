import { categoryBadgeClasses } from "./categoryPalette";

export interface CategoryBadgeProps {
  category: string | null | undefined;
}

/** A small tag in the category's colours; the key is shown exactly as it is stored. */
export function CategoryBadge({ category }: CategoryBadgeProps) {
  const colours = categoryBadgeClasses(category);
  return <span className={`badge border ${colours.bg} ${colours.text} ${colours.border}`}>{category ?? ""}</span>;
}
