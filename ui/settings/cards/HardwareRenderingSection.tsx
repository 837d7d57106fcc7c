import { ChoiceSelect, CommitInput, Field, SettingsCard } from "./SettingsCard";
import { SettingsSwitch } from "./SettingsSwitch";
import { useSettingsPage } from "../hooks";
import {
  PARTICLE_BUDGET,
  WORKER_COUNT,
  particleBudgetOf,
  toggleOf,
  visualQualityOptions,
  workerCountOf,
} from "../rules";

export function HardwareRenderingSection() {
  const { settings, save } = useSettingsPage();
  const performance = settings.performance;
  return (
    <SettingsCard
      title="Hardware & Rendering"
      description="Controls the accelerated visual surfaces now and leaves room for GPU-aware indexing/model work later."
      actions={
        <span className="badge border border-[color-mix(in_srgb,var(--vlm-primary)_30%,transparent)] bg-[color-mix(in_srgb,var(--vlm-primary)_10%,transparent)] text-[var(--vlm-primary)]">
          {performance.hardware_acceleration ? "acceleration on" : "safe mode"}
        </span>
      }
    >
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        <div className="rounded-lg border border-zinc-800 p-3">
          <SettingsSwitch
            label="Use accelerated visual rendering"
            hint="Lets Atlas/Mapping use GPU-backed WebView compositing when available."
            checked={performance.hardware_acceleration}
            onToggle={() => void save(toggleOf("performance", "hardware_acceleration"))}
          />
        </div>
        <div className="rounded-lg border border-zinc-800 p-3">
          <SettingsSwitch
            label="Prefer discrete GPU"
            hint="Stored preference for future native GPU task routing and packaging hints."
            checked={performance.prefer_discrete_gpu}
            onToggle={() => void save(toggleOf("performance", "prefer_discrete_gpu"))}
          />
        </div>
      </div>
      <div className="grid grid-cols-1 gap-3 md:grid-cols-3">
        <ChoiceSelect
          label="Visual quality"
          value={performance.visual_quality}
          options={visualQualityOptions}
          onChoose={(value) => void save({ performance: { visual_quality: value } })}
        />
        <Field label="Atlas particle budget">
          <CommitInput
            type="number"
            min={PARTICLE_BUDGET.min}
            max={PARTICLE_BUDGET.max}
            initial={String(performance.graph_particle_budget)}
            onCommit={(text) => void save({ performance: { graph_particle_budget: particleBudgetOf(text) } })}
          />
        </Field>
        <Field label="Worker count">
          <CommitInput
            type="number"
            min={WORKER_COUNT.min}
            max={WORKER_COUNT.max}
            initial={String(performance.worker_count)}
            onCommit={(text) => void save({ performance: { worker_count: workerCountOf(text) } })}
          />
        </Field>
      </div>
    </SettingsCard>
  );
}
