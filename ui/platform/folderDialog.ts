// The native folder dialog, a script of its own that the Settings page loads on first use.
import { invokeHostQuietly } from "./hostBridge";

/**
 * Opens the native folder dialog. Gives the chosen folder, or null when the user cancels, when the
 * dialog fails, or outside the desktop host.
 */
export async function pickFolder(defaultPath?: string): Promise<string | null> {
  const reply = await invokeHostQuietly("plugin:dialog|open", () => ({
    options: { directory: true, multiple: false, defaultPath: defaultPath ?? "" },
  }));
  if (typeof reply === "string" && reply) return reply;
  if (Array.isArray(reply) && typeof reply[0] === "string" && reply[0]) return reply[0];
  return null;
}
