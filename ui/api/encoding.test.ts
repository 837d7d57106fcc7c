import { componentEncode, formEncode, formQuery, withQuery } from "./encoding";

describe("query encodings", () => {
  it.each([
    ["two words", "two+words", "two%20words"],
    ["C:\\Users\\me", "C%3A%5CUsers%5Cme", "C%3A%5CUsers%5Cme"],
    ["a*b-c.d_e", "a*b-c.d_e", "a*b-c.d_e"],
    ["it's (ok)!~", "it%27s+%28ok%29%21%7E", "it's%20(ok)!~"],
    ["a+b&c=d/e?", "a%2Bb%26c%3Dd%2Fe%3F", "a%2Bb%26c%3Dd%2Fe%3F"],
    ["Ünïcode €", "%C3%9Cn%C3%AFcode+%E2%82%AC", "%C3%9Cn%C3%AFcode%20%E2%82%AC"],
    ["😀", "%F0%9F%98%80", "%F0%9F%98%80"],
  ])("%s", (text, form, component) => {
    expect(formEncode(text)).toBe(form);
    expect(componentEncode(text)).toBe(component);
  });

  it("adds only present keys, in the order given", () => {
    expect(
      formQuery([
        ["category", "projects"],
        ["context", ""],
        ["limit", 200],
        ["offset", 0],
        ["scan", false],
        ["missing", undefined],
        ["flag", true],
      ]),
    ).toBe("category=projects&limit=200&flag=true");
    expect(withQuery("/api/frameworks", "")).toBe("/api/frameworks");
    expect(withQuery("/api/frameworks", "limit=30")).toBe("/api/frameworks?limit=30");
  });
});
