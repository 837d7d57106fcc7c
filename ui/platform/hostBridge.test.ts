import { pickFolder } from "./folderDialog";
import { minimizeWindow, requestWindowClose, startWindowDrag, toggleMaximizeWindow } from "./hostBridge";

afterEach(() => {
  delete window.__VELMORA_HOST__;
});

function installHost(invoke: (cmd: string, args?: object) => Promise<unknown>) {
  const spy = vi.fn(invoke);
  window.__VELMORA_HOST__ = { windowLabel: "main", invoke: spy };
  return spy;
}

describe("window operations through the host bridge", () => {
  it.each([
    [startWindowDrag, "plugin:window|start_dragging"],
    [minimizeWindow, "plugin:window|minimize"],
    [toggleMaximizeWindow, "plugin:window|toggle_maximize"],
    [requestWindowClose, "plugin:window|close"],
  ])("%o invokes %s for the own window", async (operation, key) => {
    const invoke = installHost(async () => null);
    await operation();
    expect(invoke).toHaveBeenCalledWith(key, { label: "main" });
  });

  it("fails quietly outside the host and when the host refuses", async () => {
    await expect(startWindowDrag()).resolves.toBeUndefined();
    installHost(async () => {
      throw new Error("not allowed");
    });
    await expect(requestWindowClose()).resolves.toBeUndefined();
  });
});

describe("pickFolder", () => {
  it("asks for one folder and gives the chosen path", async () => {
    const invoke = installHost(async () => "/home/me/Archive");
    await expect(pickFolder("/home/me")).resolves.toBe("/home/me/Archive");
    expect(invoke).toHaveBeenCalledWith("plugin:dialog|open", {
      options: { directory: true, multiple: false, defaultPath: "/home/me" },
    });
  });

  it.each([
    ["a cancelled dialog", async () => null],
    ["a failed dialog", async () => Promise.reject(new Error("no display"))],
  ])("gives null for %s", async (_name, reply) => {
    installHost(reply);
    await expect(pickFolder("")).resolves.toBeNull();
  });

  it("gives null outside the host", async () => {
    await expect(pickFolder("/x")).resolves.toBeNull();
  });
});
