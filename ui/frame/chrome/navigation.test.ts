import { initialNavCollapsed, isNavLinkActive } from "./navigation";

describe("side bar collapse rule", () => {
  it.each([
    ["1", 2000, true],
    ["0", 800, false],
    [null, 1449, true],
    [null, 1450, false],
    ["true", 1449, true],
    ["true", 1600, false],
    ["", 1000, true],
  ])("stored %j at %i px gives collapsed %s", (stored, width, collapsed) => {
    expect(initialNavCollapsed(stored, width)).toBe(collapsed);
  });
});

describe("active link rule", () => {
  it.each([
    ["/", "/", true],
    ["/", "/files", false],
    ["/files", "/files", true],
    ["/files", "/files/deeper/still", true],
    ["/files", "/filesystem", false],
    ["/explorer", "/explorer", true],
    ["/settings", "/", false],
  ])("link %s on %s is active: %s", (route, pathname, active) => {
    expect(isNavLinkActive(route, pathname)).toBe(active);
  });
});
