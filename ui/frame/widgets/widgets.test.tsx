import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { FrameworkRecord } from "../../api";
import { CategoryBadge } from "./CategoryBadge";
import { FrameworkCard } from "./FrameworkCard";
import { CATEGORY_BADGE_CLASSES, CATEGORY_BAR_CLASSES, CATEGORY_COLORS } from "./categoryPalette";

describe("category tables", () => {
  it("cover the same twelve keys", () => {
    const keys = Object.keys(CATEGORY_BADGE_CLASSES).sort();
    expect(keys).toHaveLength(12);
    expect(Object.keys(CATEGORY_COLORS).sort()).toEqual(keys);
    expect(Object.keys(CATEGORY_BAR_CLASSES).sort()).toEqual(keys);
  });
});

describe("CategoryBadge", () => {
  it.each([
    ["documents", "text-sky-300"],
    ["applied", "text-cyan-300"],
    ["Documents", "text-zinc-400"],
    ["my own", "text-zinc-400"],
    ["toString", "text-zinc-400"],
  ])("%s uses %s and shows the key unchanged", (category, textClass) => {
    render(<CategoryBadge category={category} />);
    const badge = screen.getByText(category);
    expect(badge).toHaveClass("badge", "border", textClass);
  });

  it("shows an empty miscellaneous badge for a missing category", () => {
    const { container } = render(<CategoryBadge category={undefined} />);
    const badge = container.querySelector(".badge");
    expect(badge).toHaveTextContent(/^$/);
    expect(badge).toHaveClass("bg-zinc-800", "text-zinc-400", "border-zinc-700");
  });
});

const RECORD = {
  path: "/archive/a.pdf",
  title: "Field notes",
  file_name: "field_notes.pdf",
  category: "technical",
  document_form: "lab_note_set",
  media_kind: "other",
  domain: "Botany",
  summary: "Notes from the field.",
  storage_context: "",
  storage_folder: "technical/notes",
  key_concepts: ["a", "b", "c", "d", "e", "f", "g", "h"],
} as unknown as FrameworkRecord;

describe("FrameworkCard", () => {
  it("shows the record's fields and the first five concepts", async () => {
    const onClick = vi.fn();
    render(<FrameworkCard framework={RECORD} onClick={onClick} />);
    expect(screen.getByRole("heading", { name: "Field notes" })).toBeInTheDocument();
    expect(screen.getByText("field_notes.pdf")).toBeInTheDocument();
    expect(screen.getByText("lab note set")).toBeInTheDocument();
    expect(screen.getByText("Asset")).toBeInTheDocument();
    expect(screen.getByText("Botany")).toHaveStyle({ color: "var(--vlm-secondary)" });
    expect(screen.getByText("technical/notes")).toBeInTheDocument();
    expect(screen.getByText("e")).toBeInTheDocument();
    expect(screen.queryByText("f")).toBeNull();
    await userEvent.click(screen.getByRole("button"));
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it("leaves out what is absent and does not repeat a file name equal to the title", () => {
    const bare = {
      path: "/p",
      title: "same",
      file_name: "same",
      media_kind: "",
      key_concepts: [],
    } as unknown as FrameworkRecord;
    render(<FrameworkCard framework={bare} onClick={() => {}} />);
    expect(screen.getAllByText("same")).toHaveLength(1);
    expect(screen.queryByText("Asset")).toBeNull();
  });

  it("takes the primary colour when selected and passes right clicks on", async () => {
    const onContextMenu = vi.fn();
    render(<FrameworkCard framework={RECORD} onClick={() => {}} selected onContextMenu={onContextMenu} />);
    const card = screen.getByRole("button");
    expect(card.getAttribute("style")).toContain("border-color: var(--vlm-primary)");
    expect(card.className).not.toContain("hover:");
    await userEvent.pointer({ keys: "[MouseRight]", target: card });
    expect(onContextMenu).toHaveBeenCalledTimes(1);
  });
});
