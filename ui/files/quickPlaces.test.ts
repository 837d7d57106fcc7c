import { childPath, isPinned, pinFolder, placeLabel, quickPlaces, samePath, unpin } from "./quickPlaces";

describe("paths", () => {
  it.each([
    ["/data/photos", "/data/photos", true],
    ["/data/photos", "/data/Photos", false],
    ["C:\\Data", "c:\\data", true],
    ["D:/Media", "d:/media", true],
    ["\\\\nas\\Share", "\\\\NAS\\share", true],
    ["C:\\Data", "/c/data", false],
  ])("%s and %s are the same folder: %s", (a, b, same) => {
    expect(samePath(a, b)).toBe(same);
    expect(samePath(b, a)).toBe(same);
  });

  it.each([
    ["/home/me", "/home/me/Downloads"],
    ["/home/me/", "/home/me/Downloads"],
    ["/", "/Downloads"],
    ["C:\\Users\\me", "C:\\Users\\me\\Downloads"],
    ["C:\\Users\\me\\", "C:\\Users\\me\\Downloads"],
    ["C:/Users/me", "C:/Users/me/Downloads"],
  ])("Downloads inside %s is %s", (home, joined) => {
    expect(childPath(home, "Downloads")).toBe(joined);
  });

  it.each([
    ["D:\\", "D:"],
    ["C:\\Users\\me\\Music", "Music"],
    ["/srv/data/", "data"],
    ["/", "/"],
  ])("the label of %s is %s", (path, label) => {
    expect(placeLabel(path)).toBe(label);
  });
});

describe("pins", () => {
  it("puts the pinned folder first and keeps ten", () => {
    const ten = Array.from({ length: 10 }, (_, i) => `/p${i}`);
    expect(pinFolder(ten, "/new")).toEqual(["/new", ...ten.slice(0, 9)]);
    expect(pinFolder(ten, "/p5")).toEqual(["/p5", ...ten.filter((p) => p !== "/p5")]);
    expect(pinFolder(ten, "")).toEqual(ten);
  });

  it("compares Windows pins ignoring case and POSIX pins exactly", () => {
    expect(pinFolder(["c:\\data", "/x"], "C:\\Data")).toEqual(["C:\\Data", "/x"]);
    expect(pinFolder(["/data/Photos"], "/data/photos")).toEqual(["/data/photos", "/data/Photos"]);
    expect(unpin(["/data/photos", "/data/Photos"], "/data/photos")).toEqual(["/data/Photos"]);
    expect(unpin(["C:\\Data", "D:\\"], "c:\\data")).toEqual(["D:\\"]);
    expect(isPinned(["/data/Photos"], "/data/photos")).toBe(false);
  });
});

describe("quickPlaces", () => {
  it("lists home, its two folders, the current folder and the pins, without doubles", () => {
    expect(quickPlaces("/home/me", "/srv/data", ["/home/me", "/srv/data", "/media/usb", "/Home/me"])).toEqual([
      { label: "Home", path: "/home/me" },
      { label: "Downloads", path: "/home/me/Downloads" },
      { label: "Documents", path: "/home/me/Documents" },
      { label: "Current", path: "/srv/data" },
      { label: "usb", path: "/media/usb" },
      { label: "me", path: "/Home/me" },
    ]);
  });

  it("drops Windows doubles ignoring case, and has neither home places nor current without paths", () => {
    expect(quickPlaces("C:\\Users\\me", "", ["c:\\users\\me\\downloads", "D:\\"])).toEqual([
      { label: "Home", path: "C:\\Users\\me" },
      { label: "Downloads", path: "C:\\Users\\me\\Downloads" },
      { label: "Documents", path: "C:\\Users\\me\\Documents" },
      { label: "D:", path: "D:\\" },
    ]);
    expect(quickPlaces(null, "", [])).toEqual([]);
  });
});
