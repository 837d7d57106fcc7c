import { useState } from "react";
import { Link2, Loader2, RefreshCw } from "lucide-react";
import { exportContinuityManifest, messageOf, type ContinuitySettings, type ContinuityStatus } from "../../api";
import { ChoiceSelect, CommitInput, Field } from "./SettingsCard";
import { SwitchTile } from "./SettingsSwitch";
import { useSettingsPage } from "../hooks";
import {
  continuityChannelOptions,
  materializationOptions,
  remoteProviderOptions,
  toggleOf,
  type SaveInput,
} from "../rules";

function externalTrustText(status: ContinuityStatus): string {
  if (!status.external_trust_ready) return "not ready for remote continuity yet";
  const email = status.external_email ? ` (${status.external_email})` : "";
  return `ready via ${status.external_provider}${email}`;
}

/** The status block's lines: label and value. */
export function continuityStatusLines(status: ContinuityStatus): [string, string][] {
  return [
    ["Settings:", status.settings_path],
    ["App root:", status.app_root],
    ["Library root:", status.library_root],
    ["Local manifest:", `${status.local_manifest_path} (${status.manifest_exists ? "written" : "not written yet"})`],
    [
      "Manifest scope:",
      `${status.manifest_artifacts} artifacts, ${status.manifest_categories} categories, ${status.manifest_contexts} contexts.`,
    ],
    ["External trust:", externalTrustText(status)],
    ["Remote manifest:", `${status.remote_provider || "not selected"} / ${status.remote_manifest_path}`],
    ["Materialization:", `${status.remote_materialization_policy}; local source files remain device-specific.`],
    [
      "Prompt versions:",
      `archivist ${status.archivist_prompt_version}, classifier ${status.classify_prompt_version}, ontology ${status.ontology_version}`,
    ],
  ];
}

function ReadOnlyBox({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <span className="label">{label}</span>
      <div className="input font-mono break-all">{value}</div>
    </div>
  );
}

export function ContinuityAnchorSection() {
  const { settings, save, reads } = useSettingsPage();
  const continuity = settings.continuity;
  const { continuityStatus, refreshContinuityStatus } = reads;
  const [manifestMessage, setManifestMessage] = useState<string | null>(null);
  const [manifestBusy, setManifestBusy] = useState(false);

  // The status is read again after the save, whether it succeeded or not; its failure is not shown.
  const saveContinuity = async (input: Partial<ContinuitySettings> | SaveInput) => {
    await save(typeof input === "function" ? input : { continuity: input as Partial<ContinuitySettings> });
    await refreshContinuityStatus().catch(() => {});
  };

  const writeContinuityManifest = async () => {
    setManifestBusy(true);
    setManifestMessage(null);
    try {
      const reply = await exportContinuityManifest();
      setManifestMessage(reply.message);
      await refreshContinuityStatus();
    } catch (failure) {
      setManifestMessage(messageOf(failure));
    } finally {
      setManifestBusy(false);
    }
  };

  return (
    <section aria-label="Continuity Anchor" className="card p-6">
      <div className="flex items-start justify-between gap-4">
        <div className="min-w-0">
          <h2 className="section-title">Continuity Anchor</h2>
          <p className="-mt-1 text-sm text-[var(--vlm-text-muted)]">
            Keep this archive&apos;s settings, ontology, and remote manifest aligned across builds and devices.
          </p>
        </div>
        <button
          type="button"
          className="btn-ghost shrink-0 whitespace-nowrap"
          onClick={() => void refreshContinuityStatus().catch(() => {})}
        >
          <RefreshCw aria-hidden className="h-[13px] w-[13px]" />
          Refresh
        </button>
        <button
          type="button"
          className="btn-primary shrink-0 whitespace-nowrap"
          disabled={manifestBusy}
          onClick={() => void writeContinuityManifest()}
        >
          {manifestBusy ? (
            <Loader2 aria-hidden className="h-[13px] w-[13px] animate-spin" />
          ) : (
            <Link2 aria-hidden className="h-[13px] w-[13px]" />
          )}
          Write manifest
        </button>
      </div>
      <div className="mt-4 grid grid-cols-1 gap-4 md:grid-cols-2">
        <ReadOnlyBox label="Continuity ID" value={continuity.continuity_id} />
        <ReadOnlyBox label="Trust anchor" value={continuity.trust_anchor_id} />
        <ChoiceSelect
          label="Release channel"
          value={continuity.channel}
          options={continuityChannelOptions}
          onChoose={(channel) => void saveContinuity({ channel })}
        />
        <Field label="Last build label">
          <CommitInput
            initial={continuity.last_build_label}
            placeholder="bundled-director-pass"
            onCommit={(last_build_label) => void saveContinuity({ last_build_label })}
          />
        </Field>
        <ChoiceSelect
          label="Remote provider"
          value={continuity.remote_provider}
          options={remoteProviderOptions}
          onChoose={(remote_provider) => void saveContinuity({ remote_provider })}
        />
        <Field label="Remote manifest path">
          <CommitInput
            initial={continuity.remote_manifest_path}
            placeholder="velmora/continuity/manifest.json"
            onCommit={(remote_manifest_path) => void saveContinuity({ remote_manifest_path })}
          />
        </Field>
        <ChoiceSelect
          label="Materialization"
          value={continuity.remote_materialization_policy}
          options={materializationOptions}
          onChoose={(remote_materialization_policy) => void saveContinuity({ remote_materialization_policy })}
        />
        <div />
        <SwitchTile
          label="Preserve settings between builds"
          checked={continuity.preserve_settings_between_builds}
          onToggle={() => void saveContinuity(toggleOf("continuity", "preserve_settings_between_builds"))}
        />
        <SwitchTile
          label="Replicate continuity manifest through cloud storage"
          checked={continuity.cloud_replication_enabled}
          onToggle={() => void saveContinuity(toggleOf("continuity", "cloud_replication_enabled"))}
        />
      </div>
      {continuityStatus ? (
        <div className="mt-4 space-y-1 rounded-lg border border-zinc-800 p-3 text-xs break-all">
          {continuityStatusLines(continuityStatus).map(([label, value]) => (
            <div key={label}>
              <span className="text-[var(--vlm-text-muted)]">{label}</span>{" "}
              <span className="text-[var(--vlm-text)]">{value}</span>
            </div>
          ))}
          {manifestMessage ? <div className="pt-1 text-[var(--vlm-primary)]">{manifestMessage}</div> : null}
        </div>
      ) : null}
    </section>
  );
}
