import { fireEvent, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { answerAsEmptyServer, flush, renderSettingsPage, savedBodies } from "../settingsTestKit";

vi.mock("../../api", async (original) => {
  const { STUBBED_ENDPOINTS } = await import("../stubbedEndpoints");
  return {
    ...(await original<typeof import("../../api")>()),
    ...Object.fromEntries(STUBBED_ENDPOINTS.map((name) => [name, vi.fn()])),
  };
});

const card = (title: string) => within(screen.getByRole("region", { name: title }));

const STORED = {
  telegram: { bot_token: "***", enabled: false },
  sync: { nas_address: "\\\\10.0.0.2\\share", sync_path: "/volume1/velmora", vpn_profile: "" },
};

beforeEach(() => {
  answerAsEmptyServer({ stored: STORED });
});

describe("Telegram Bot", () => {
  it("saves nothing when the empty token field loses focus, and says a token is stored", async () => {
    await renderSettingsPage();
    const token = card("Telegram Bot").getByLabelText("Bot Token");
    expect(token).toHaveValue("");
    expect(token).toHaveAttribute("placeholder", "********");
    fireEvent.focus(token);
    fireEvent.blur(token);
    await flush();
    expect(savedBodies()).toEqual([]);
  });

  it("saves a typed token exactly as typed with the switch as read, and the switch with the token as read", async () => {
    await renderSettingsPage();
    const token = card("Telegram Bot").getByLabelText("Bot Token");
    await userEvent.type(token, " 123:abc ");
    await userEvent.tab();
    await flush();
    await userEvent.click(card("Telegram Bot").getByRole("switch", { name: "Enable bot" }));
    await flush();
    expect(savedBodies()).toEqual([
      { telegram: { bot_token: " 123:abc ", enabled: false } },
      // The saved token came back from this fake as typed; a real server sends its mask.
      { telegram: { bot_token: " 123:abc ", enabled: true } },
    ]);
    expect(token).toHaveValue(" 123:abc ");
  });
});

describe("Sync (NAS / Remote)", () => {
  it("saves each field on blur, emptied ones too, with sync_path as read", async () => {
    await renderSettingsPage();
    const nas = card("Sync (NAS / Remote)").getByRole("textbox", { name: "NAS address" });
    expect(nas).toHaveValue("\\\\10.0.0.2\\share");
    await userEvent.clear(nas);
    fireEvent.blur(nas);
    await flush();
    const vpn = card("Sync (NAS / Remote)").getByRole("textbox", { name: "VPN profile (optional)" });
    fireEvent.focus(vpn);
    fireEvent.blur(vpn);
    await flush();
    expect(savedBodies()).toEqual([
      { sync: { nas_address: "", sync_path: "/volume1/velmora", vpn_profile: "" } },
      { sync: { nas_address: "", sync_path: "/volume1/velmora", vpn_profile: "" } },
    ]);
  });
});
