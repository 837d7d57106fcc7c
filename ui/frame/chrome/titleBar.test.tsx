import { act, fireEvent, render, screen } from "@testing-library/react";
import { TitleBar } from "./TitleBar";

describe("TitleBar", () => {
  const invoke = vi.fn(async () => null);
  beforeEach(() => {
    invoke.mockClear();
    window.__VELMORA_HOST__ = { windowLabel: "main", invoke };
  });
  afterEach(() => {
    delete window.__VELMORA_HOST__;
  });
  const calls = () => invoke.mock.calls.map((call) => (call as unknown[])[0]);

  it("moves the window on a press and toggles maximise on the second press of a double click", () => {
    render(<TitleBar />);
    const name = screen.getByText("MO");
    fireEvent.mouseDown(name, { button: 0, detail: 1 });
    fireEvent.mouseDown(name, { button: 0, detail: 2 });
    fireEvent.mouseDown(name, { button: 2, detail: 1 });
    expect(calls()).toEqual(["plugin:window|start_dragging", "plugin:window|toggle_maximize"]);
  });

  it.each([
    ["Minimize window", "plugin:window|minimize"],
    ["Maximize window", "plugin:window|toggle_maximize"],
    ["Close window", "plugin:window|close"],
  ])("%s calls %s and never starts a move", async (label, key) => {
    render(<TitleBar />);
    const button = screen.getByRole("button", { name: label });
    fireEvent.mouseDown(button, { button: 0, detail: 1 });
    fireEvent.mouseDown(button, { button: 0, detail: 2 });
    fireEvent.click(button);
    await act(async () => {});
    expect(calls()).toEqual([key]);
    expect(invoke).toHaveBeenCalledWith(key, { label: "main" });
  });

  it("shows the display name in three runs", () => {
    render(<TitleBar />);
    expect(screen.getByText("VEL")).toHaveClass("text-zinc-500");
    expect(screen.getByText("MO")).toHaveClass("text-cyan-300/80");
    expect(screen.getByText(".RA")).toHaveClass("text-zinc-500");
  });
});
