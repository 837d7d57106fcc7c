// Pins and the "Quick places" strip. POSIX paths are compared exactly; only Windows-form paths (a
// drive letter or backslashes) compare ignoring case, as their file systems do.

export const MAX_PINS = 10;

export interface QuickPlace {
  label: string;
  path: string;
}

function isWindowsForm(path: string): boolean {
  return /^[A-Za-z]:/.test(path) || path.includes("\\");
}

export function samePath(a: string, b: string): boolean {
  if (a === b) return true;
  return isWindowsForm(a) && isWindowsForm(b) && a.toLowerCase() === b.toLowerCase();
}

/** A folder inside another, joined with the separator the parent's path uses. */
export function childPath(parent: string, name: string): string {
  const separator = parent.includes("\\") && !parent.includes("/") ? "\\" : "/";
  return parent.endsWith(separator) ? `${parent}${name}` : `${parent}${separator}${name}`;
}

/** The last non-empty segment of a path, or the whole path when it has none. */
export function placeLabel(path: string): string {
  const segments = path.split(/[\\/]/).filter((segment) => segment !== "");
  return segments.length > 0 ? segments[segments.length - 1] : path;
}

/** The folder first, then the other pins, at most ten. */
export function pinFolder(pins: readonly string[], folder: string): string[] {
  if (folder === "") return [...pins];
  return [folder, ...pins.filter((pin) => !samePath(pin, folder))].slice(0, MAX_PINS);
}

export function unpin(pins: readonly string[], path: string): string[] {
  return pins.filter((pin) => !samePath(pin, path));
}

export function isPinned(pins: readonly string[], path: string): boolean {
  return pins.some((pin) => samePath(pin, path));
}

export function quickPlaces(
  homePath: string | null | undefined,
  currentPath: string,
  pins: readonly string[],
): QuickPlace[] {
  const home = homePath ?? "";
  const places: QuickPlace[] = [];
  if (home !== "") {
    places.push(
      { label: "Home", path: home },
      { label: "Downloads", path: childPath(home, "Downloads") },
      { label: "Documents", path: childPath(home, "Documents") },
    );
  }
  if (currentPath !== "") places.push({ label: "Current", path: currentPath });
  for (const pin of pins) places.push({ label: placeLabel(pin), path: pin });
  return places.filter((place, index) => !places.slice(0, index).some((earlier) => samePath(earlier.path, place.path)));
}
