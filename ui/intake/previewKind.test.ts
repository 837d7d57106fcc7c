import { previewElement, previewMediaType } from "./previewKind";

describe("preview element", () => {
  it.each([
    ["image/png", "image"],
    ["image/svg+xml", "image"],
    ["application/pdf", "document"],
    ["text/plain", "document"],
    ["text/html", "document"],
    ["video/mp4", "none"],
    ["audio/mpeg", "none"],
    ["application/pdfx", "none"],
    ["", "none"],
  ])("%s → %s", (type, element) => {
    expect(previewElement(type)).toBe(element);
  });

  it("takes the detail's media type over the item's", () => {
    expect(previewMediaType({ mime_type: "text/plain" }, { mime_type: "image/jpeg" })).toBe("image/jpeg");
    expect(previewMediaType({ mime_type: "text/plain" }, { mime_type: "" })).toBe("text/plain");
    expect(previewMediaType({ mime_type: "text/plain" }, null)).toBe("text/plain");
    expect(previewMediaType({}, {})).toBe("");
  });
});
