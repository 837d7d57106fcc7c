import {
  GROUP_MODE_KEY,
  PINNED_PLACES_KEY,
  SORT_DIRECTION_KEY,
  SORT_KEY_KEY,
  VIEW_MODE_KEY,
  loadViewPreferences,
  readGroupMode,
  readPinsText,
  readSortDirection,
  readSortKey,
  readViewMode,
} from "./viewPreferences";

describe("view preference readers", () => {
  it.each([
    [readViewMode, "cards", "cards"],
    [readViewMode, "compact", "compact"],
    [readViewMode, "Cards", "table"],
    [readViewMode, null, "table"],
    [readViewMode, 3, "table"],
    [readSortKey, "date_archived", "date_archived"],
    [readSortKey, "Size", "size"],
    [readSortKey, "toString", "size"],
    [readSortKey, null, "size"],
    [readSortDirection, "asc", "asc"],
    [readSortDirection, "ASC", "desc"],
    [readSortDirection, undefined, "desc"],
    [readGroupMode, "mixed", "mixed"],
    [readGroupMode, "Mixed", "kind"],
    [readGroupMode, "", "kind"],
  ] as [(value: unknown) => string, unknown, string][])("%o of %o is %s", (reader, value, expected) => {
    expect(reader(value)).toBe(expected);
  });

  it.each([
    [null, []],
    ["not json", []],
    ['{"a":1}', []],
    ['"/home"', []],
    ['["/a", 3, null, "/b", "/a"]', ["/a", "/b", "/a"]],
  ])("pins stored as %o are %o", (text, pins) => {
    expect(readPinsText(text)).toEqual(pins);
  });

  it("loads every preference from local storage, defaults for what is missing or wrong", () => {
    localStorage.clear();
    localStorage.setItem(VIEW_MODE_KEY, "compact");
    localStorage.setItem(SORT_KEY_KEY, "Name");
    localStorage.setItem(SORT_DIRECTION_KEY, "asc");
    localStorage.setItem(GROUP_MODE_KEY, "mixed");
    localStorage.setItem(PINNED_PLACES_KEY, '["/srv/data"]');
    expect(loadViewPreferences()).toEqual({
      viewMode: "compact",
      sortKey: "size",
      sortDirection: "asc",
      groupMode: "mixed",
      pinnedPlaces: ["/srv/data"],
    });
    localStorage.clear();
    expect(loadViewPreferences()).toEqual({
      viewMode: "table",
      sortKey: "size",
      sortDirection: "desc",
      groupMode: "kind",
      pinnedPlaces: [],
    });
  });
});
