import { Upload } from "lucide-react";
import { useRef, useState, type DragEvent, type KeyboardEvent } from "react";

export interface IntakeDropZoneProps {
  onFiles: (files: File[]) => void;
}

function carriesFiles(event: DragEvent<HTMLElement>): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes("Files");
}

/** The large drop target with its hidden multi-file chooser. */
export function IntakeDropZone({ onFiles }: IntakeDropZoneProps) {
  const [dragging, setDragging] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);

  const onDragOver = (event: DragEvent<HTMLDivElement>) => {
    // Without this the web view would open a dropped file in place of the app.
    event.preventDefault();
    if (carriesFiles(event)) {
      event.dataTransfer.dropEffect = "copy";
      setDragging(true);
    }
  };
  const onDragLeave = (event: DragEvent<HTMLDivElement>) => {
    if (event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget)) return;
    setDragging(false);
  };
  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    setDragging(false);
    const files = Array.from(event.dataTransfer?.files ?? []);
    if (files.length > 0) onFiles(files);
  };
  const openChooser = () => chooser.current?.click();
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      openChooser();
    }
  };

  return (
    <div
      role="button"
      tabIndex={0}
      data-testid="intake-drop-zone"
      data-dragging={dragging ? "true" : "false"}
      onClick={openChooser}
      onKeyDown={onKeyDown}
      onDragEnter={onDragOver}
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
      className={`flex cursor-pointer flex-col items-center justify-center gap-4 rounded-2xl border-2 border-dashed p-16 text-center transition-all duration-200 ${
        dragging
          ? "scale-[1.01] border-cyan-500 bg-cyan-500/10"
          : "border-zinc-700 hover:border-zinc-600 hover:bg-zinc-900/40"
      }`}
    >
      <div
        className={`flex h-16 w-16 items-center justify-center rounded-2xl transition-all duration-200 ${
          dragging ? "bg-cyan-500/20" : "bg-zinc-800"
        }`}
      >
        <Upload aria-hidden className={`h-7 w-7 ${dragging ? "text-cyan-200" : "text-zinc-400"}`} />
      </div>
      <div className="text-lg font-semibold text-zinc-100">{dragging ? "Release to ingest" : "Drop files here"}</div>
      <div className="text-sm text-zinc-500">
        or click to browse - documents - images - video - audio - archives - everything else
      </div>
      <input
        ref={chooser}
        type="file"
        multiple
        hidden
        data-testid="intake-file-chooser"
        onClick={(event) => event.stopPropagation()}
        onChange={(event) => {
          const files = Array.from(event.currentTarget.files ?? []);
          // Clear the chooser so the same file can be picked again.
          event.currentTarget.value = "";
          if (files.length > 0) onFiles(files);
        }}
      />
    </div>
  );
}
