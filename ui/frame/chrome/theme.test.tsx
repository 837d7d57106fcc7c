import { act, render, screen, waitFor } from "@testing-library/react";
import { SECURITY_READY_EVENT, type SettingsRecord } from "../../api";
import { DEFAULT_THEME, applyTheme } from "./theme";
import { ThemeProvider, useTheme } from "./ThemeProvider";

const api = vi.hoisted(() => ({ getSettings: vi.fn() }));
vi.mock("../../api", async (original) => ({ ...(await original<typeof import("../../api")>()), ...api }));

const rootStyle = () => document.documentElement.style;
const stored = () => JSON.parse(localStorage.getItem("velmora.theme") ?? "null");

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute("style");
  document.body.removeAttribute("style");
  api.getSettings.mockReset();
  api.getSettings.mockRejectedValue(new Error("No compatible VELM0.RA backend is answering yet."));
});

describe("applyTheme", () => {
  it("writes the ten properties and the body colours", () => {
    applyTheme({ ...DEFAULT_THEME, text: "black", surface: "#222", bg: "#010203" });
    const style = rootStyle();
    expect(style.getPropertyValue("--vlm-primary")).toBe("#00d5ff");
    expect(style.getPropertyValue("--vlm-secondary")).toBe("#0ea5e9");
    expect(style.getPropertyValue("--vlm-tertiary")).toBe("#00ddff");
    expect(style.getPropertyValue("--vlm-accent")).toBe("#71cdf4");
    expect(style.getPropertyValue("--vlm-bg")).toBe("#010203");
    expect(style.getPropertyValue("--vlm-bg-secondary")).toBe("#222");
    expect(style.getPropertyValue("--vlm-surface")).toBe("#222");
    expect(style.getPropertyValue("--vlm-text")).toBe("black");
    expect(style.getPropertyValue("--vlm-text-muted")).toBe("color-mix(in srgb, black 55%, transparent)");
    expect(style.getPropertyValue("--vlm-border")).toBe("color-mix(in srgb, black 12%, transparent)");
    expect(document.body.style.background).toContain("rgb(1, 2, 3)");
    expect(document.body.style.color).toBe("black");
  });
});

function Probe() {
  const { theme, setTheme, reset } = useTheme();
  return (
    <div>
      <span data-testid="primary">{theme.primary}</span>
      <button onClick={() => setTheme({ accent: "#123456" })}>accent</button>
      <button onClick={reset}>reset</button>
    </div>
  );
}

describe("ThemeProvider", () => {
  it("starts from the default palette and stores it right away", async () => {
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    expect(stored()).toEqual(DEFAULT_THEME);
    expect(rootStyle().getPropertyValue("--vlm-primary")).toBe(DEFAULT_THEME.primary);
    await waitFor(() => expect(api.getSettings).toHaveBeenCalled());
  });

  it.each([
    [
      "a copy that holds only primary",
      JSON.stringify({ primary: "#ff0000" }),
      { ...DEFAULT_THEME, primary: "#ff0000" },
    ],
    ["text that is not JSON", "{not json", DEFAULT_THEME],
  ])("reads %s over the default and stores all seven keys back", (_name, text, expected) => {
    localStorage.setItem("velmora.theme", text);
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    expect(stored()).toEqual(expected);
    expect(rootStyle().getPropertyValue("--vlm-primary")).toBe(expected.primary);
  });

  it("takes the server's palette, and again after every security-ready event", async () => {
    localStorage.setItem("velmora.theme", JSON.stringify({ primary: "#111111" }));
    api.getSettings.mockResolvedValueOnce({ theme: { ...DEFAULT_THEME, primary: "#222222" } } as SettingsRecord);
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    expect(screen.getByTestId("primary")).toHaveTextContent("#111111");
    await waitFor(() => expect(rootStyle().getPropertyValue("--vlm-primary")).toBe("#222222"));
    expect(stored().primary).toBe("#222222");

    api.getSettings.mockResolvedValueOnce({ theme: { ...DEFAULT_THEME, primary: "#333333" } } as SettingsRecord);
    act(() => {
      window.dispatchEvent(new CustomEvent(SECURITY_READY_EVENT));
    });
    await waitFor(() => expect(screen.getByTestId("primary")).toHaveTextContent("#333333"));
  });

  it("setTheme replaces only the keys given; reset brings the default back without saving settings", async () => {
    localStorage.setItem("velmora.theme", JSON.stringify({ primary: "#abcdef" }));
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    act(() => screen.getByText("accent").click());
    expect(rootStyle().getPropertyValue("--vlm-accent")).toBe("#123456");
    expect(rootStyle().getPropertyValue("--vlm-primary")).toBe("#abcdef");
    act(() => screen.getByText("reset").click());
    expect(stored()).toEqual(DEFAULT_THEME);
    expect(api.getSettings).toHaveBeenCalledTimes(1);
  });

  it("outside a provider gives the default palette", () => {
    render(<Probe />);
    expect(screen.getByTestId("primary")).toHaveTextContent(DEFAULT_THEME.primary);
  });
});
