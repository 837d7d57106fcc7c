import { FolderTree } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { checkDuplicate, getJob, uploadForIngest, type UploadOptions } from "../api";
import {
  RestoredSnapshotBanner,
  clearPageSnapshot,
  readPageSnapshot,
  writePageSnapshot,
  type PageSnapshotMeta,
} from "../frame";
import {
  applyJob,
  clearDone,
  duplicatePromptText,
  failItems,
  newQueueItem,
  removeItems,
  removeUnfinished,
  setJobId,
  type DropQueueItem,
} from "./dropQueue";
import { failureText } from "./failureText";
import { isFinishedStatus } from "./intakeSteps";
import { createJobPolls, type JobPolls } from "./jobPolls";
import { IntakeDropZone } from "./IntakeDropZone";
import { IntakePreviewPane } from "./IntakePreviewPane";
import { IntakeQueueList } from "./IntakeQueueList";
import {
  INTAKE_SNAPSHOT_KEY,
  INTAKE_SNAPSHOT_ROUTE,
  INTAKE_SNAPSHOT_SAVE_DELAY_MS,
  INTAKE_SNAPSHOT_TTL_MS,
  buildIntakeSnapshot,
  restoreIntakeSnapshot,
  type RestoredIntake,
} from "./intakeSnapshot";

import { createSaveScheduler, type SaveScheduler } from "./saveScheduler";
import { sha256Hex } from "./sha256";
import { useIntakePreview } from "./useIntakePreview";

export const DUPLICATE_SKIPPED = "Duplicate skipped by user.";

interface RestoredSnapshot {
  state: RestoredIntake;
  meta: PageSnapshotMeta;
}

function readRestoredSnapshot(): RestoredSnapshot | null {
  const read = readPageSnapshot<unknown>(INTAKE_SNAPSHOT_KEY, INTAKE_SNAPSHOT_ROUTE);
  if (read.payload === null || !read.meta) return null;
  const savedAt = read.meta.savedAt;
  const age = typeof savedAt === "number" ? Date.now() - savedAt : 0;
  return { state: restoreIntakeSnapshot(read.payload, age), meta: read.meta };
}

/** The hints as they stand when a batch starts, trimmed; blank ones are left out. */
function uploadOptions(contextHint: string, folderHint: string): UploadOptions {
  const context_hint = contextHint.trim();
  const folder_hint = folderHint.trim();
  return { ...(context_hint ? { context_hint } : {}), ...(folder_hint ? { folder_hint } : {}) };
}

function HintCard(props: {
  label: string;
  placeholder: string;
  help: string;
  value: string;
  onChange: (value: string) => void;
  icon?: ReactNode;
}) {
  const id = `intake-${props.label.toLowerCase().replace(/\s+/g, "-")}`;
  return (
    <div className="card p-4">
      <label className="label" htmlFor={id}>
        {props.label}
      </label>
      <div className="flex items-center gap-2">
        {props.icon}
        <input
          id={id}
          className="input"
          placeholder={props.placeholder}
          value={props.value}
          onChange={(event) => props.onChange(event.target.value)}
        />
      </div>
      <p className="mt-2 text-xs text-zinc-500">{props.help}</p>
    </div>
  );
}

/** The Intake page: drop or pick files, and follow each one into the archive. */
export function IntakePage() {
  const [restored] = useState(readRestoredSnapshot);
  const [queue, setQueue] = useState<DropQueueItem[]>(() => restored?.state.queue ?? []);
  const [contextHint, setContextHint] = useState(() => restored?.state.contextHint ?? "");
  const [folderHint, setFolderHint] = useState(() => restored?.state.folderHint ?? "");
  const [snapshotMeta, setSnapshotMeta] = useState<PageSnapshotMeta | null>(() => restored?.meta ?? null);
  const { preview, showIntakePreview, restorePreview, closePreview } = useIntakePreview();
  const previewPath = preview?.framework.path ?? null;

  const hintsRef = useRef({ contextHint, folderHint });
  const pollsRef = useRef<JobPolls | null>(null);
  const saverRef = useRef<SaveScheduler | null>(null);
  const saveRef = useRef<() => void>(() => undefined);

  useEffect(() => {
    hintsRef.current = { contextHint, folderHint };
    saveRef.current = () =>
      writePageSnapshot(
        INTAKE_SNAPSHOT_KEY,
        INTAKE_SNAPSHOT_ROUTE,
        INTAKE_SNAPSHOT_TTL_MS,
        buildIntakeSnapshot({ contextHint, folderHint, queue, previewPath }),
      );
  });

  useEffect(() => {
    const polls = createJobPolls({
      getJob,
      onAnswer: (localId, job) => setQueue((current) => applyJob(current, localId, job)),
    });
    const saver = createSaveScheduler(INTAKE_SNAPSHOT_SAVE_DELAY_MS, () => saveRef.current());
    pollsRef.current = polls;
    saverRef.current = saver;
    return () => {
      polls.stopAll();
      saver.cancel();
    };
  }, []);

  useEffect(() => {
    saverRef.current?.request();
  }, [contextHint, folderHint, queue, previewPath]);

  const restoredPreviewPath = restored?.state.previewPath ?? null;
  useEffect(() => {
    if (restoredPreviewPath) restorePreview(restoredPreviewPath);
  }, [restoredPreviewPath, restorePreview]);

  const ingestFiles = useCallback(async (files: File[]) => {
    if (files.length === 0) return;
    const options = uploadOptions(hintsRef.current.contextHint, hintsRef.current.folderHint);
    for (const file of files) {
      const item = newQueueItem(file);
      setQueue((current) => [...current, item]);
      let allowDuplicate = false;
      try {
        const check = await checkDuplicate({ sha256: await sha256Hex(file), file_name: file.name, size: file.size });
        if (check.duplicate === true) {
          const matches = Array.isArray(check.matches) ? check.matches : [];
          if (!window.confirm(duplicatePromptText(matches))) {
            setQueue((current) => failItems(current, item.localId, DUPLICATE_SKIPPED));
            continue;
          }
          allowDuplicate = true;
        }
      } catch {
        // Hashing or the check failed: upload without permission to duplicate.
      }
      try {
        const started = await uploadForIngest(file, {
          ...options,
          ...(allowDuplicate ? { allow_duplicate: true } : {}),
        });
        setQueue((current) => setJobId(current, item.localId, started.job_id));
        pollsRef.current?.follow(item.localId, started.job_id);
      } catch (failure) {
        setQueue((current) => failItems(current, item.localId, failureText(failure)));
      }
    }
  }, []);

  const onFiles = useCallback((files: File[]) => void ingestFiles(files), [ingestFiles]);

  const removeItem = (localId: string) => {
    pollsRef.current?.forget(localId);
    setQueue((current) => removeItems(current, localId));
  };
  const onRefresh = () => {
    setSnapshotMeta(null);
    for (const item of queue) if (!isFinishedStatus(item.job?.status)) pollsRef.current?.forget(item.localId);
    setQueue(removeUnfinished);
  };
  const onClear = () => {
    saverRef.current?.cancel();
    clearPageSnapshot(INTAKE_SNAPSHOT_KEY);
    setSnapshotMeta(null);
  };

  return (
    <div className="h-full overflow-y-auto">
      <div className="mx-auto grid max-w-[80rem] gap-6 p-8 lg:grid-cols-[minmax(0,1fr)_26rem]">
        <div className="min-w-0 space-y-6">
          <RestoredSnapshotBanner meta={snapshotMeta} onRefresh={onRefresh} onClear={onClear} />
          <header>
            <h1 className="text-3xl font-semibold text-zinc-100">Intake</h1>
            <p className="mt-2 text-sm text-zinc-400">
              Drop documents, images, video, audio, archives, or any other asset. Context and folder hints help the
              archivist place things intelligently.
            </p>
          </header>
          <div className="grid gap-4 md:grid-cols-2">
            <HintCard
              label="Context hint"
              placeholder="Example: research systems, client footage, concept art"
              help="Lets the user give the archive a human meaning before classification."
              value={contextHint}
              onChange={setContextHint}
            />
            <HintCard
              label="Folder override"
              placeholder="Example: projects/velmora/mockups"
              help="Optional. Leave blank and the archive will infer the room."
              value={folderHint}
              onChange={setFolderHint}
              icon={<FolderTree aria-hidden className="h-4 w-4 shrink-0 text-zinc-500" />}
            />
          </div>
          <IntakeDropZone onFiles={onFiles} />
          <IntakeQueueList
            queue={queue}
            onRemove={removeItem}
            onClearDone={() => setQueue(clearDone)}
            onPreview={showIntakePreview}
          />
        </div>
        <IntakePreviewPane preview={preview} onClose={closePreview} />
      </div>
    </div>
  );
}

export default IntakePage;
