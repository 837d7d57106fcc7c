// Password fields never show a stored secret: they start empty and say by their placeholder
// that one is stored. The server's mask counts as a stored secret.

export const STORED_SECRET_PLACEHOLDER = "********";

export function secretPlaceholder(stored: string | null | undefined, fallback: string): string {
  return stored ? STORED_SECRET_PLACEHOLDER : fallback;
}
