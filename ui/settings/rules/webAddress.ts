// Addresses that come from the server and that the page hands to a new window or a link.

/**
 * True only for an absolute http or https address. Anything else (a `javascript:` or `file:`
 * address from a foreign server) would run or open something other than a web page.
 */
export function isWebAddress(address: string | null | undefined): address is string {
  if (!address) return false;
  try {
    const { protocol } = new URL(address);
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}
