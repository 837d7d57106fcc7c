// Client of the desktop host's script bridge. Inside the desktop window the host injects
// `window.__VELMORA_HOST__`; in a plain browser it is absent and every call fails quietly,
// because the title bar and the folder picker ignore failures of host operations.

export interface VelmoraHostBridge {
  windowLabel: string;
  invoke(cmd: string, args?: object): Promise<unknown>;
}

declare global {
  interface Window {
    __VELMORA_HOST__?: VelmoraHostBridge;
  }
}

function hostBridge(): VelmoraHostBridge | null {
  if (typeof window === "undefined") return null;
  const bridge = window.__VELMORA_HOST__;
  return bridge && typeof bridge.invoke === "function" ? bridge : null;
}

/** Invokes one host operation; resolves with its reply, or undefined on any failure. */
export async function invokeHostQuietly(cmd: string, args: (label: string) => object): Promise<unknown> {
  const bridge = hostBridge();
  if (!bridge) return undefined;
  try {
    return await bridge.invoke(cmd, args(bridge.windowLabel || "main"));
  } catch {
    return undefined;
  }
}

const windowCommand = (operation: string) => async (): Promise<void> => {
  await invokeHostQuietly(`plugin:window|${operation}`, (label) => ({ label }));
};

export const startWindowDrag = windowCommand("start_dragging");
export const minimizeWindow = windowCommand("minimize");
export const toggleMaximizeWindow = windowCommand("toggle_maximize");
/** The host answers a close request by hiding the window to the tray. */
export const requestWindowClose = windowCommand("close");
