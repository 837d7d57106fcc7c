import { act, fireEvent, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import * as api from "../../api";
import type { ConnectorList, ConnectorStatus } from "../../api";
import { answerAsEmptyServer, flush, renderSettingsPage, savedBodies, stub } from "../settingsTestKit";

const CONNECTOR_ENDPOINTS = [
  "bindLocalAccount",
  "saveConnector",
  "getConnectorAuthUrl",
  "probeConnector",
  "disconnectConnector",
] as const;

vi.mock("../../api", async (original) => {
  const { STUBBED_ENDPOINTS } = await import("../stubbedEndpoints");
  const names = [
    ...STUBBED_ENDPOINTS,
    "bindLocalAccount",
    "saveConnector",
    "getConnectorAuthUrl",
    "probeConnector",
    "disconnectConnector",
  ];
  return {
    ...(await original<typeof import("../../api")>()),
    ...Object.fromEntries(names.map((name) => [name, vi.fn()])),
  };
});

const own = <K extends (typeof CONNECTOR_ENDPOINTS)[number]>(name: K) => vi.mocked(api[name]);
const card = (title: string) => screen.getByRole("region", { name: title });
const message = () => screen.queryByTestId("connector-message")?.textContent ?? null;

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

const googleList = (change: Partial<ConnectorStatus>): ConnectorList => ({
  connectors: [{ id: "google", status: "configured", credential_source: "settings", ...change }],
});

let openWindow: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  answerAsEmptyServer({ stored: { account: { local_display_name: "Ada", trust_policy: "local_first" } } });
  for (const name of CONNECTOR_ENDPOINTS) own(name).mockReset();
  openWindow = vi.spyOn(window, "open").mockReturnValue(null);
});

afterEach(() => {
  openWindow.mockRestore();
});

describe("Account & Trust", () => {
  it("saves an unchanged display name on blur, then reads the capabilities", async () => {
    await renderSettingsPage();
    const reads = stub("getSecurityCapabilities").mock.calls.length;
    const field = within(card("Account & Trust")).getByRole("textbox", { name: "Display name" });
    fireEvent.focus(field);
    fireEvent.blur(field);
    await flush();
    expect(savedBodies()).toHaveLength(1);
    expect(Object.keys(savedBodies()[0])).toEqual(["account"]);
    expect(savedBodies()[0].account).toMatchObject({ local_display_name: "Ada", trust_policy: "local_first" });
    expect(Object.keys(savedBodies()[0].account ?? {})).toHaveLength(10);
    expect(stub("getSecurityCapabilities").mock.calls.length).toBe(reads + 1);
  });

  it("reads the capabilities also after a failed policy save, and keeps the policy as read", async () => {
    await renderSettingsPage();
    stub("saveSettings").mockRejectedValueOnce(new Error("400: refused"));
    const reads = stub("getSecurityCapabilities").mock.calls.length;
    await userEvent.click(within(card("Account & Trust")).getByRole("button", { name: /^External as factor/ }));
    await flush();
    expect(savedBodies().map((body) => Object.keys(body))).toEqual([["account"]]);
    expect(stub("getSecurityCapabilities").mock.calls.length).toBe(reads + 1);
    expect(within(card("Account & Trust")).getByRole("button", { name: /^Local first/ })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    expect(screen.getByText("local first")).toBeInTheDocument();
  });

  it("binds with the one body, shows the bound identity and drops capabilities the reply lacks", async () => {
    stub("getSecurityCapabilities").mockResolvedValue({
      surfaces: [{ id: "local", label: "Local vault owner", status: "reserved_unverified" }],
    });
    own("bindLocalAccount").mockResolvedValue({ os_identity: { display: "HOME\\ada" } });
    await renderSettingsPage();
    expect(screen.getByText("pending verification")).toBeInTheDocument();
    const reads = stub("getSettings").mock.calls.length;
    await userEvent.click(screen.getByRole("button", { name: "Bind to this Windows user" }));
    await flush();
    expect(own("bindLocalAccount")).toHaveBeenCalledWith({ force_display_name: true });
    expect(screen.getByText("Local account bound to HOME\\ada.")).toBeInTheDocument();
    expect(screen.queryByTestId("trust-surfaces")).not.toBeInTheDocument();
    expect(stub("getSettings").mock.calls.length).toBe(reads + 1);
  });
});

describe("connector operations", () => {
  it.each(["javascript:alert(document.cookie)", "data:text/html,<script>1</script>", "file:///etc/passwd"])(
    "open no window for the sign-in address %j",
    async (address) => {
      own("getConnectorAuthUrl").mockResolvedValue({ auth_url: address });
      await renderSettingsPage();
      await userEvent.click(screen.getByRole("button", { name: "Sign in with Google" }));
      await flush();
      expect(openWindow).not.toHaveBeenCalled();
      expect(message()).toBe("The server sent a sign-in address that cannot be opened.");
    },
  );

  it("opens a web sign-in address in a new window without opener or referrer, with the account purpose", async () => {
    own("getConnectorAuthUrl").mockResolvedValue({ auth_url: "https://accounts.example/auth?state=s" });
    await renderSettingsPage();
    await userEvent.click(screen.getByRole("button", { name: "Sign in with Google" }));
    await flush();
    expect(own("getConnectorAuthUrl")).toHaveBeenCalledWith("google", { purpose: "account" });
    expect(openWindow).toHaveBeenCalledWith("https://accounts.example/auth?state=s", "_blank", "noopener,noreferrer");
    expect(message()).toMatch(/^Google sign-in opened for local\/manual setup\./);
  });

  it("keeps a save's list when an earlier Refresh answers after it", async () => {
    await renderSettingsPage();
    const slowRefresh = deferred<ConnectorList>();
    stub("listConnectors").mockReturnValueOnce(slowRefresh.promise);
    own("saveConnector").mockResolvedValue(googleList({ status: "configured" }));

    await userEvent.click(within(card("Cloud Drive Connections")).getByRole("button", { name: "Refresh" }));
    const drive = within(card("Cloud Drive Connections"));
    await userEvent.click(drive.getAllByRole("button", { name: "Advanced setup" })[0]);
    await userEvent.type(drive.getByRole("textbox", { name: "Provider app ID" }), "app-1");
    await userEvent.click(drive.getByRole("button", { name: "Save advanced setup" }));
    await flush();
    const google = within(drive.getByLabelText("Google Drive"));
    expect(google.getByText("configured")).toBeInTheDocument();

    await act(async () => slowRefresh.resolve({ connectors: [] }));
    expect(google.getByText("configured")).toBeInTheDocument();
    expect(google.queryByText("not configured")).toBeNull();
    expect(message()).toBe("Google Drive connector saved.");
  });

  it("lets a Refresh started after a save replace the save's list", async () => {
    await renderSettingsPage();
    own("saveConnector").mockResolvedValue(googleList({ status: "configured" }));
    stub("listConnectors").mockResolvedValueOnce(
      googleList({ status: "connected", connected: true, account_email: "a@x.test" }),
    );
    const drive = within(card("Cloud Drive Connections"));
    await userEvent.click(drive.getAllByRole("button", { name: "Advanced setup" })[0]);
    await userEvent.click(drive.getByRole("button", { name: "Save advanced setup" }));
    await userEvent.click(drive.getByRole("button", { name: "Refresh" }));
    await flush();
    expect(drive.getByText("Connected as a@x.test")).toBeInTheDocument();
  });

  it("sends the typed setup with the secret left out when blank, and empties the secret after a save", async () => {
    own("saveConnector").mockResolvedValue(googleList({}));
    await renderSettingsPage();
    await userEvent.click(screen.getByRole("button", { name: "Manual Dropbox setup" }));
    const manual = within(screen.getByLabelText("Manual Dropbox setup"));
    await userEvent.type(manual.getByRole("textbox", { name: "Dropbox app/client ID" }), " dbx-app ");
    await userEvent.clear(manual.getByRole("textbox", { name: "Trust scopes" }));
    await userEvent.type(manual.getByRole("textbox", { name: "Trust scopes" }), "a\tb{enter}c  ");
    await userEvent.click(manual.getByRole("button", { name: "Save trust setup" }));
    await flush();
    expect(own("saveConnector")).toHaveBeenLastCalledWith("dropbox", {
      enabled: true,
      client_id: "dbx-app",
      scopes: ["a", "b", "c"],
    });

    const secret = manual.getByLabelText("Dropbox app secret");
    await userEvent.type(secret, " s3cret ");
    await userEvent.click(manual.getByRole("button", { name: "Save trust setup" }));
    await flush();
    expect(own("saveConnector").mock.lastCall?.[1]).toMatchObject({ client_secret: "s3cret" });
    expect(secret).toHaveValue("");
    expect(message()).toBe("Dropbox connector saved.");

    // The advanced panel on the next card edits the same form.
    const drive = within(card("Cloud Drive Connections"));
    await userEvent.click(drive.getAllByRole("button", { name: "Advanced setup" })[1]);
    expect(drive.getByRole("textbox", { name: "Provider app ID" })).toHaveValue(" dbx-app ");
  });

  it("imports each pick with the default scopes and fills the shared form from the file", async () => {
    own("saveConnector").mockResolvedValue(googleList({}));
    await renderSettingsPage();
    const file = new File([], "client.json", { type: "application/json" });
    Object.defineProperty(file, "text", { value: async () => '{"web":{"client_id":"web.apps","client_secret":"w"}}' });
    const chooser = screen.getByTestId("oauth-file-google") as HTMLInputElement;
    for (let pick = 0; pick < 2; pick += 1) {
      fireEvent.change(chooser, { target: { files: [file] } });
      await flush();
    }
    expect(own("saveConnector").mock.calls).toEqual([
      ["google", expect.objectContaining({ client_id: "web.apps", client_secret: "w" })],
      ["google", expect.objectContaining({ client_id: "web.apps", client_secret: "w" })],
    ]);
    expect(own("saveConnector").mock.calls[0][1].scopes).toEqual([
      "openid",
      "email",
      "profile",
      "https://www.googleapis.com/auth/drive.metadata.readonly",
    ]);
    expect(message()).toMatch(/^Google Drive OAuth client imported for local testing\./);
    await userEvent.click(screen.getByRole("button", { name: "Manual Google setup" }));
    expect(screen.getByRole("textbox", { name: "Google app/client ID" })).toHaveValue("web.apps");
  });

  it("refuses an OAuth client file over 1 MiB without reading it", async () => {
    await renderSettingsPage();
    const file = new File(["{}"], "huge.json", { type: "application/json" });
    Object.defineProperty(file, "size", { value: 1024 * 1024 + 1 });
    const read = vi.fn(async () => "{}");
    Object.defineProperty(file, "text", { value: read });
    fireEvent.change(screen.getByTestId("oauth-file-google"), { target: { files: [file] } });
    await flush();
    expect(read).not.toHaveBeenCalled();
    expect(own("saveConnector")).not.toHaveBeenCalled();
    expect(message()).toBe("That file is too large to be an OAuth client file.");
  });
});
