import { render, screen } from "@testing-library/react";
import type { IntakeJob, IntakeResult } from "../api";
import { IntakeJobCard } from "./IntakeJobCard";

function litPattern(container: HTMLElement): string[] {
  return Array.from(container.querySelectorAll("[data-lit]")).map((el) => el.getAttribute("data-lit") ?? "");
}

const result: IntakeResult = {
  path: "/lib/documents/notes.txt",
  title: "Field notes",
  category: "documents",
  media_kind: "document",
  domain: "Research systems",
  summary: "Notes from the field.",
  key_concepts: Array.from({ length: 12 }, (_, i) => `concept-${i + 1}`),
  storage_folder: "documents/research",
  prompt_version: "v7",
  related_titles: ["A", "B", "C", "D", "E", "F"],
};

describe("IntakeJobCard", () => {
  it("without a job shows only the loader and the queuing text", () => {
    const { container } = render(<IntakeJobCard filename="photo.jpg" />);
    expect(container).toHaveTextContent(/^Queuing photo\.jpg\.\.\.$/);
    expect(container.querySelector("[data-lit]")).toBeNull();
  });

  it("a running job with empty progress shows three dark segments and Pending...", () => {
    const { container } = render(<IntakeJobCard filename="a.txt" job={{ status: "running", progress: "" }} />);
    expect(litPattern(container)).toEqual(["false", "false", "false"]);
    expect(screen.getByTestId("intake-status-line")).toHaveTextContent("Pending...");
  });

  it("a done job lights every segment and shows its result", () => {
    const job: IntakeJob = { status: "done", progress: "Classifying...", result };
    const { container } = render(<IntakeJobCard filename="notes.txt" job={job} />);
    expect(litPattern(container)).toEqual(["true", "true", "true"]);
    expect(container.firstElementChild).toHaveClass("border-green-800/60");
    expect(screen.getByText("Field notes")).toBeInTheDocument();
    expect(screen.getByText("documents")).toHaveClass("badge");
    expect(screen.getByText("document")).toHaveClass("badge");
    expect(screen.getByText("Research systems")).toBeInTheDocument();
    expect(screen.getByText("Stored in documents/research")).toBeInTheDocument();
    expect(screen.getByText("Prompt trace: v7")).toBeInTheDocument();
    expect(screen.getAllByTestId("intake-concept").map((el) => el.textContent)).toEqual(
      result.key_concepts!.slice(0, 8),
    );
    expect(screen.getByText("Connected to:")).toBeInTheDocument();
    expect(screen.getAllByTestId("intake-related").map((el) => el.textContent)).toEqual(["- A", "- B", "- C", "- D"]);
  });

  it("a done job without a result shows header, bar and status line only", () => {
    const { container } = render(<IntakeJobCard filename="x.bin" job={{ status: "done", progress: "Done" }} />);
    expect(container).toHaveTextContent(/^x\.binDone$/);
    expect(litPattern(container)).toHaveLength(3);
  });

  it("a failed job shows no bar, its status line, its error and the prompt trace as text", () => {
    const job: IntakeJob = {
      status: "failed",
      progress: "",
      error: "Parser crashed",
      metadata: { prompt_version: 3 as unknown as string },
    };
    const { container } = render(<IntakeJobCard filename="bad.pdf" job={job} />);
    expect(container.querySelector("[data-lit]")).toBeNull();
    expect(container.firstElementChild).toHaveClass("border-red-800/60");
    expect(screen.getByTestId("intake-status-line")).toHaveTextContent("Pending...");
    expect(screen.getByText("Parser crashed")).toHaveClass("text-red-400");
    expect(screen.getByText("Prompt trace: 3")).toBeInTheDocument();
  });

  it("a failed job without an error shows header and status line only", () => {
    const job: IntakeJob = { status: "failed", progress: "Classifying...", metadata: { prompt_version: "v2" } };
    const { container } = render(<IntakeJobCard filename="bad.pdf" job={job} />);
    expect(container).toHaveTextContent(/^bad\.pdfClassifying\.\.\.$/);
  });

  it("leaves out empty result fields", () => {
    const job: IntakeJob = { status: "done", progress: "Done", result: { path: "/p", title: "Only title" } };
    const { container } = render(<IntakeJobCard filename="p" job={job} />);
    expect(container).not.toHaveTextContent("Stored in");
    expect(container).not.toHaveTextContent("Prompt trace");
    expect(container).not.toHaveTextContent("Connected to:");
    expect(container.querySelectorAll(".badge")).toHaveLength(1);
  });
});
