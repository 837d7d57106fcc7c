import { isWebAddress } from "./webAddress";

describe("isWebAddress", () => {
  it.each<[string | null | undefined, boolean]>([
    ["https://accounts.example/o/auth?x=1", true],
    ["http://127.0.0.1:7474/cb", true],
    ["HTTPS://EXAMPLE.TEST/", true],
    ["javascript:alert(1)", false],
    [" javascript:alert(1)", false],
    ["data:text/html,<script>1</script>", false],
    ["file:///etc/passwd", false],
    ["//example.test/path", false],
    ["", false],
    [undefined, false],
  ])("%j: %s", (address, web) => {
    expect(isWebAddress(address)).toBe(web);
  });
});
