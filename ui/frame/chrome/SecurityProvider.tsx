import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import {
  LOCKED_EVENT,
  SECURITY_READY_EVENT,
  UNAUTHORIZED_EVENT,
  enrollVault,
  getSecurityStatus,
  getServerBaseSync,
  getSessionToken,
  lockVault,
  lockVaultOnUnload,
  saveSecuritySettings,
  setSessionToken,
  unlockVault,
  type SecurityStatus,
} from "../../api";
import { onWindowEvents, raiseWindowEvent } from "../../platform";
import { cleanedMessageOf } from "./cleanErrorMessage";
import { autoLockPeriodMs, startIdleTimer } from "./idleLock";

export interface SecurityContextValue {
  status: SecurityStatus | null;
  loading: boolean;
  busy: boolean;
  error: string | null;
  activeSession: boolean;
  refresh: () => Promise<void>;
  enroll: (passphrase: string, autoLockMinutes: number) => Promise<void>;
  unlock: (passphrase: string) => Promise<void>;
  lock: () => Promise<void>;
  saveAutoLock: (minutes: number) => Promise<void>;
}

const nothing = async () => {};

export const SecurityContext = createContext<SecurityContextValue>({
  status: null,
  loading: true,
  busy: false,
  error: null,
  activeSession: false,
  refresh: nothing,
  enroll: nothing,
  unlock: nothing,
  lock: nothing,
  saveAutoLock: nothing,
});

/** Used when a lock fails before any status was read. */
const LOCAL_LOCKED_STATUS: SecurityStatus = {
  enabled: true,
  unlocked: false,
  needs_enrollment: false,
  auto_lock_minutes: 10,
  methods: ["passphrase"],
  session_valid: false,
};

const opensVault = (status: SecurityStatus | null): boolean =>
  Boolean(status?.enabled && status.unlocked && status.session_valid);

export function SecurityProvider({ children }: { children?: ReactNode }) {
  const [status, setStatus] = useState<SecurityStatus | null>(null);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [token, setToken] = useState<string | null>(getSessionToken);
  const lastStatus = useRef<SecurityStatus | null>(null);
  // The server that issued the held token: the unload lock goes there, even after the address
  // in use has been changed since.
  const sessionBase = useRef<string | null>(null);

  const keepToken = useCallback((next: string | null) => {
    setSessionToken(next);
    setToken(next || null);
    sessionBase.current = next ? getServerBaseSync() : null;
  }, []);
  const takeStatus = useCallback((next: SecurityStatus) => {
    lastStatus.current = next;
    setStatus(next);
  }, []);

  const refresh = useCallback(async () => {
    setLoading(true);
    try {
      const next = await getSecurityStatus();
      takeStatus(next);
      if (!opensVault(next)) keepToken(null);
      else if (getSessionToken() && !sessionBase.current) sessionBase.current = getServerBaseSync();
      setError(null);
    } catch (failure) {
      setError(cleanedMessageOf(failure));
    } finally {
      setLoading(false);
    }
  }, [keepToken, takeStatus]);

  const openSession = useCallback(
    async (request: () => ReturnType<typeof unlockVault>) => {
      setBusy(true);
      try {
        const session = await request();
        keepToken(session.session_token);
        takeStatus(session.status);
        setError(null);
        raiseWindowEvent(SECURITY_READY_EVENT);
      } catch (failure) {
        setError(cleanedMessageOf(failure));
        throw failure;
      } finally {
        setBusy(false);
      }
    },
    [keepToken, takeStatus],
  );

  const enroll = useCallback(
    (passphrase: string, autoLockMinutes: number) =>
      openSession(() => enrollVault({ passphrase, auto_lock_minutes: autoLockMinutes })),
    [openSession],
  );
  const unlock = useCallback((passphrase: string) => openSession(() => unlockVault({ passphrase })), [openSession]);

  const lock = useCallback(async () => {
    setBusy(true);
    try {
      const reply = await lockVault();
      keepToken(null);
      takeStatus(reply.status);
      setError(null);
    } catch {
      keepToken(null);
      const previous = lastStatus.current;
      takeStatus(previous ? { ...previous, unlocked: false, session_valid: false } : { ...LOCAL_LOCKED_STATUS });
    } finally {
      setBusy(false);
    }
  }, [keepToken, takeStatus]);

  const saveAutoLock = useCallback(
    async (minutes: number) => {
      setBusy(true);
      try {
        takeStatus(await saveSecuritySettings({ auto_lock_minutes: minutes }));
        setError(null);
      } catch (failure) {
        setError(cleanedMessageOf(failure));
        throw failure;
      } finally {
        setBusy(false);
      }
    },
    [takeStatus],
  );

  // The first read, and a new one whenever the request layer reports a refused session.
  useEffect(() => {
    void refresh();
    const onRejected = () => {
      keepToken(null);
      void refresh();
    };
    return onWindowEvents([LOCKED_EVENT, UNAUTHORIZED_EVENT], onRejected);
  }, [refresh, keepToken]);

  const activeSession = opensVault(status) && Boolean(token);
  const enabled = Boolean(status?.enabled);
  const unlocked = Boolean(status?.unlocked);
  const autoLockMinutes = status?.auto_lock_minutes;

  useEffect(() => {
    if (!(enabled && unlocked && activeSession)) return undefined;
    return startIdleTimer(window, autoLockPeriodMs(autoLockMinutes), () => void lock());
  }, [enabled, unlocked, activeSession, autoLockMinutes, lock]);

  useEffect(() => {
    if (!(enabled && activeSession)) return undefined;
    return onWindowEvents(["beforeunload"], () => lockVaultOnUnload(sessionBase.current ?? undefined));
  }, [enabled, activeSession]);

  const value = useMemo<SecurityContextValue>(
    () => ({ status, loading, busy, error, activeSession, refresh, enroll, unlock, lock, saveAutoLock }),
    [status, loading, busy, error, activeSession, refresh, enroll, unlock, lock, saveAutoLock],
  );
  return <SecurityContext.Provider value={value}>{children}</SecurityContext.Provider>;
}

export function useSecurity(): SecurityContextValue {
  return useContext(SecurityContext);
}
