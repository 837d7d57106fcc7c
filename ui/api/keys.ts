// The names the interface keeps in the web view's storage and raises as window events, each
// spelled once here.

/** Local storage: the remembered server base address. */
export const SERVER_BASE_STORAGE_KEY = "fw_api_url";
/** Session storage: the vault session token. */
export const SESSION_STORAGE_KEY = "velmora.security.session";
/** Local storage: a copy of the theme palette, shown before the settings arrive. */
export const THEME_STORAGE_KEY = "velmora.theme";
/** Local storage: "1" when the side bar is collapsed, "0" when expanded. */
export const NAV_COLLAPSED_KEY = "velmora.nav.collapsed";

/** A 423 answer: the vault is locked. */
export const LOCKED_EVENT = "velmora:locked";
/** A 401 answer: this client's session is not valid. */
export const UNAUTHORIZED_EVENT = "velmora:unauthorized";
/** The vault was unlocked or enrolled, and this client holds a new session. */
export const SECURITY_READY_EVENT = "velmora:security-ready";
