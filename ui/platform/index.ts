// What the interface needs of its surroundings: guarded storage, window events and the desktop
// host's script bridge. Knows nothing of the archive server.
export { readStorage, readStoredJson, removeStorage, writeStorage, writeStoredJson, type StorageKind } from "./storage";
export { onWindowEvents, raiseWindowEvent } from "./windowEvents";
export {
  minimizeWindow,
  requestWindowClose,
  startWindowDrag,
  toggleMaximizeWindow,
  type VelmoraHostBridge,
} from "./hostBridge";
