import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { SECURITY_READY_EVENT, SERVER_BASE_STORAGE_KEY, setServerBase, type SecurityStatus } from "../../api";
import { SecurityProvider, useSecurity } from "./SecurityProvider";
import { VaultGate, gateScreen } from "./VaultGate";

const api = vi.hoisted(() => ({
  getSecurityStatus: vi.fn(),
  unlockVault: vi.fn(),
  enrollVault: vi.fn(),
  lockVault: vi.fn(),
  saveSecuritySettings: vi.fn(),
}));
vi.mock("../../api", async (original) => ({ ...(await original<typeof import("../../api")>()), ...api }));

const OFF: SecurityStatus = { enabled: false, unlocked: false, session_valid: false, needs_enrollment: true };
const LOCKED: SecurityStatus = {
  enabled: true,
  unlocked: false,
  session_valid: false,
  needs_enrollment: false,
  auto_lock_minutes: 5,
  methods: ["passphrase"],
};
const OPEN: SecurityStatus = { ...LOCKED, unlocked: true, session_valid: true };
const TOKEN_KEY = "velmora.security.session";

function LockButton() {
  const { lock } = useSecurity();
  return <button onClick={() => void lock()}>lock now</button>;
}

function renderGate() {
  return render(
    <SecurityProvider>
      <VaultGate>
        <p>the application</p>
        <LockButton />
      </VaultGate>
    </SecurityProvider>,
  );
}

beforeEach(() => {
  sessionStorage.clear();
  for (const fn of Object.values(api)) fn.mockReset();
  localStorage.setItem(SERVER_BASE_STORAGE_KEY, "http://127.0.0.1:7490");
});

describe("gateScreen", () => {
  it.each([
    [{ loading: true, status: null, activeSession: false }, "securing"],
    [{ loading: false, status: null, activeSession: false }, "unavailable"],
    [{ loading: true, status: OFF, activeSession: false }, "open"],
    [{ loading: false, status: OPEN, activeSession: true }, "open"],
    [{ loading: false, status: OPEN, activeSession: false }, "locked"],
    [{ loading: true, status: LOCKED, activeSession: false }, "locked"],
  ])("%o shows %s", (state, screenName) => {
    expect(gateScreen(state)).toBe(screenName);
  });
});

describe("vault gate", () => {
  it("shows the securing screen, then discovery's message, and reads again on Retry", async () => {
    let fail!: (error: Error) => void;
    api.getSecurityStatus.mockReturnValueOnce(new Promise((_resolve, reject) => (fail = reject)));
    renderGate();
    expect(screen.getByText("Securing library...")).toBeInTheDocument();
    await act(async () => fail(new Error("No compatible VELM0.RA backend is answering yet.")));
    expect(screen.getByText("Server unavailable")).toBeInTheDocument();
    expect(screen.getByText("No compatible VELM0.RA backend is answering yet.")).toBeInTheDocument();

    api.getSecurityStatus.mockResolvedValueOnce(OFF);
    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(await screen.findByText("the application")).toBeInTheDocument();
  });

  it("lets the application through when the vault is off, and drops a stale token", async () => {
    sessionStorage.setItem(TOKEN_KEY, "old");
    api.getSecurityStatus.mockResolvedValue(OFF);
    renderGate();
    expect(await screen.findByText("the application")).toBeInTheDocument();
    expect(sessionStorage.getItem(TOKEN_KEY)).toBeNull();
  });

  it("shows the cleaned error of a wrong passphrase, then opens with the right one", async () => {
    api.getSecurityStatus.mockResolvedValue(LOCKED);
    api.unlockVault.mockRejectedValueOnce(new Error('401: {"detail":"Invalid passphrase."}'));
    api.unlockVault.mockResolvedValueOnce({ session_token: "fresh", status: OPEN });
    const ready = vi.fn();
    window.addEventListener(SECURITY_READY_EVENT, ready);
    renderGate();

    expect(await screen.findByText("Vault locked")).toBeInTheDocument();
    expect(
      screen.getByText("Enter the library passphrase to decrypt settings, metadata, and the local index."),
    ).toBeInTheDocument();
    expect(screen.getByText("Auto-lock is set to 5 minutes.")).toBeInTheDocument();
    const field = screen.getByLabelText("Passphrase");
    // The field takes the focus in an effect after the form's first paint.
    await waitFor(() => expect(field).toHaveFocus());
    expect(field).toHaveAttribute("placeholder", "Enter your unlock phrase");

    await userEvent.type(field, "wrong{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent(/^Invalid passphrase\.$/);
    expect(field).toHaveValue("wrong");
    expect(api.unlockVault).toHaveBeenLastCalledWith({ passphrase: "wrong" });

    await userEvent.clear(field);
    await userEvent.type(field, "right");
    await userEvent.click(screen.getByRole("button", { name: "Unlock vault" }));
    expect(await screen.findByText("the application")).toBeInTheDocument();
    expect(sessionStorage.getItem(TOKEN_KEY)).toBe("fresh");
    expect(ready).toHaveBeenCalledTimes(1);
    window.removeEventListener(SECURITY_READY_EVENT, ready);
  });

  it.each([
    [0, "Auto-lock is set to 1 minute."],
    [-3, "Auto-lock is set to 1 minute."],
    [1, "Auto-lock is set to 1 minute."],
    [30, "Auto-lock is set to 30 minutes."],
  ])("names the idle period really used for %i minutes", async (minutes, text) => {
    api.getSecurityStatus.mockResolvedValue({ ...LOCKED, auto_lock_minutes: minutes });
    renderGate();
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it("asks an unlocked vault's client without a session to authenticate again", async () => {
    api.getSecurityStatus.mockResolvedValue(OPEN);
    renderGate();
    expect(
      await screen.findByText("This client needs to re-authenticate before the library can be used."),
    ).toBeInTheDocument();
  });

  it("stays on the lock screen when the unlock answers with a session that is not valid", async () => {
    api.getSecurityStatus.mockResolvedValue(LOCKED);
    api.unlockVault.mockResolvedValue({ session_token: "t", status: { ...OPEN, session_valid: false } });
    renderGate();
    await userEvent.type(await screen.findByLabelText("Passphrase"), "pw{Enter}");
    expect(
      await screen.findByText("This client needs to re-authenticate before the library can be used."),
    ).toBeInTheDocument();
    expect(screen.queryByText("the application")).toBeNull();
  });

  it("locks this client even when the server refuses the lock", async () => {
    sessionStorage.setItem(TOKEN_KEY, "live");
    api.getSecurityStatus.mockResolvedValue(OPEN);
    api.lockVault.mockRejectedValue(new Error("500: boom"));
    renderGate();
    await userEvent.click(await screen.findByText("lock now"));
    expect(await screen.findByText("Vault locked")).toBeInTheDocument();
    expect(
      screen.getByText("Enter the library passphrase to decrypt settings, metadata, and the local index."),
    ).toBeInTheDocument();
    expect(sessionStorage.getItem(TOKEN_KEY)).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("reads the status again and shows the lock screen after a locked event", async () => {
    sessionStorage.setItem(TOKEN_KEY, "live");
    api.getSecurityStatus.mockResolvedValueOnce(OPEN).mockResolvedValueOnce(LOCKED);
    renderGate();
    expect(await screen.findByText("the application")).toBeInTheDocument();
    act(() => {
      window.dispatchEvent(new CustomEvent("velmora:locked"));
    });
    expect(sessionStorage.getItem(TOKEN_KEY)).toBeNull();
    expect(await screen.findByText("Vault locked")).toBeInTheDocument();
    expect(api.getSecurityStatus).toHaveBeenCalledTimes(2);
  });
});

describe("security provider timers and unload", () => {
  afterEach(() => vi.useRealTimers());

  it("locks after the idle period, at least one minute", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    sessionStorage.setItem(TOKEN_KEY, "live");
    api.getSecurityStatus.mockResolvedValue({ ...OPEN, auto_lock_minutes: 0 });
    api.lockVault.mockResolvedValue({ status: LOCKED });
    renderGate();
    expect(await screen.findByText("the application")).toBeInTheDocument();
    await act(async () => {}); // let the provider arm its timer
    act(() => vi.advanceTimersByTime(30_000));
    fireEvent.keyDown(window);
    act(() => vi.advanceTimersByTime(59_000));
    expect(api.lockVault).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1_000));
    expect(api.lockVault).toHaveBeenCalledTimes(1);
    expect(await screen.findByText("Vault locked")).toBeInTheDocument();
  });

  it("sends a keep-alive lock with only the session header when the document unloads", async () => {
    sessionStorage.setItem(TOKEN_KEY, "live");
    api.getSecurityStatus.mockResolvedValue(OPEN);
    const fetchSpy = vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response("{}"));
    renderGate();
    expect(await screen.findByText("the application")).toBeInTheDocument();
    await act(async () => {});
    window.dispatchEvent(new Event("beforeunload"));
    expect(fetchSpy).toHaveBeenCalledWith("http://127.0.0.1:7490/api/security/lock", {
      method: "POST",
      keepalive: true,
      headers: { "X-Velmora-Session": "live" },
    });
    expect(sessionStorage.getItem(TOKEN_KEY)).toBeNull();
    fetchSpy.mockRestore();
  });

  it("sends the unload lock to the server that issued the session, not to an address set since", async () => {
    api.getSecurityStatus.mockResolvedValue(LOCKED);
    api.unlockVault.mockResolvedValue({ session_token: "issued-here", status: OPEN });
    const fetchSpy = vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response("{}"));
    function Unlock() {
      const { unlock } = useSecurity();
      return <button onClick={() => void unlock("pw")}>unlock</button>;
    }
    render(
      <SecurityProvider>
        <Unlock />
      </SecurityProvider>,
    );
    await waitFor(() => expect(api.getSecurityStatus).toHaveBeenCalled());
    await userEvent.click(screen.getByText("unlock"));
    await waitFor(() => expect(sessionStorage.getItem(TOKEN_KEY)).toBe("issued-here"));
    setServerBase("http://10.0.0.9:7474/");
    window.dispatchEvent(new Event("beforeunload"));
    expect(fetchSpy).toHaveBeenCalledTimes(1);
    expect(fetchSpy).toHaveBeenCalledWith("http://127.0.0.1:7490/api/security/lock", {
      method: "POST",
      keepalive: true,
      headers: { "X-Velmora-Session": "issued-here" },
    });
    fetchSpy.mockRestore();
  });

  it("arms neither the idle lock nor the unload lock while the vault is off", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    api.getSecurityStatus.mockResolvedValue(OFF);
    const fetchSpy = vi.spyOn(globalThis, "fetch");
    renderGate();
    expect(await screen.findByText("the application")).toBeInTheDocument();
    await act(async () => {});
    act(() => vi.advanceTimersByTime(60 * 60_000));
    window.dispatchEvent(new Event("beforeunload"));
    expect(api.lockVault).not.toHaveBeenCalled();
    expect(fetchSpy).not.toHaveBeenCalled();
    fetchSpy.mockRestore();
  });
});

describe("provider operations", () => {
  function Operations() {
    const { enroll, saveAutoLock, error, status } = useSecurity();
    return (
      <div>
        <span data-testid="error">{error ?? ""}</span>
        <span data-testid="minutes">{status?.auto_lock_minutes ?? ""}</span>
        <button onClick={() => enroll("pw", 15).catch(() => {})}>enroll</button>
        <button onClick={() => saveAutoLock(20).catch(() => {})}>save</button>
      </div>
    );
  }

  it("keeps the cleaned message of a failed enrolment and clears it with a successful save", async () => {
    api.getSecurityStatus.mockResolvedValue(OFF);
    api.enrollVault.mockRejectedValueOnce(new Error('400: {"detail":"Passphrase is required."}'));
    api.saveSecuritySettings.mockResolvedValueOnce({ ...OFF, auto_lock_minutes: 20 });
    render(
      <SecurityProvider>
        <Operations />
      </SecurityProvider>,
    );
    await waitFor(() => expect(api.getSecurityStatus).toHaveBeenCalled());
    await userEvent.click(screen.getByText("enroll"));
    expect(api.enrollVault).toHaveBeenCalledWith({ passphrase: "pw", auto_lock_minutes: 15 });
    await waitFor(() => expect(screen.getByTestId("error")).toHaveTextContent("Passphrase is required."));
    await userEvent.click(screen.getByText("save"));
    await waitFor(() => expect(screen.getByTestId("minutes")).toHaveTextContent("20"));
    expect(screen.getByTestId("error")).toHaveTextContent("");
  });
});
