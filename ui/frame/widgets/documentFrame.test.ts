import { documentFrameSandbox } from "./documentFrame";

describe("documentFrameSandbox", () => {
  it("sandboxes every text frame fully and leaves the PDF viewer alone", () => {
    expect(documentFrameSandbox(false)).toBe("");
    expect(documentFrameSandbox(true)).toBeUndefined();
  });
});
