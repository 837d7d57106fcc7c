import { formatBytes, formatDate } from "./formats";

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [null, "0 B"],
    [undefined, "0 B"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1280, "1.3 KB"],
    [10239, "10.0 KB"],
    [10240, "10 KB"],
    [10752, "11 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [5 * 1024 ** 3, "5.0 GB"],
    [1024 ** 4, "1.0 TB"],
    [2 ** 50, "1024 TB"],
  ])("%s bytes is %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe("formatDate", () => {
  it.each(["", null, undefined, "not a date", "2024-13-45"])("%o gives a dash", (text) => {
    expect(formatDate(text)).toBe("-");
  });

  it("gives the local calendar date in the locale's numeric form", () => {
    const text = "2024-03-07T12:00:00Z";
    expect(formatDate(text)).toBe(new Date(Date.UTC(2024, 2, 7, 12)).toLocaleDateString());
    expect(formatDate(text)).not.toMatch(/:/);
  });
});
