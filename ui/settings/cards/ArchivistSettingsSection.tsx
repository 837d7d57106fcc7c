import { OptionCard, OptionGrid } from "./OptionCard";
import { CommitTextArea, SettingsCard } from "./SettingsCard";
import { SettingsSwitch } from "./SettingsSwitch";
import { useSettingsPage } from "../hooks";
import { archivistRoutingOptions, toggleOf } from "../rules";

export function ArchivistSettingsSection() {
  const { settings, save } = useSettingsPage();
  const archivist = settings.archivist;
  return (
    <SettingsCard
      title="Archivist"
      description="The Archivist is the onboard agent that can search the archive, create supported structures, and propose rule changes with explicit user consent."
    >
      <SettingsSwitch
        label="Enable Archivist chat surface"
        checked={archivist.enabled}
        onToggle={() => void save(toggleOf("archivist", "enabled"))}
      />
      <SettingsSwitch
        label="Allow Archivist to create folders when requested"
        checked={archivist.auto_create_folders}
        onToggle={() => void save(toggleOf("archivist", "auto_create_folders"))}
      />
      <div>
        <span className="label">Archivist model routing</span>
        <OptionGrid>
          {archivistRoutingOptions.map((option) => (
            <OptionCard
              key={option.value}
              label={option.label}
              description={option.description}
              selected={archivist.routing_mode === option.value}
              onSelect={() => void save({ archivist: { routing_mode: option.value } })}
            />
          ))}
        </OptionGrid>
      </div>
      <SettingsSwitch
        label="Allow cloud fallback when privacy-first routing cannot reach local or edge"
        checked={archivist.allow_cloud_fallback}
        onToggle={() => void save(toggleOf("archivist", "allow_cloud_fallback"))}
      />
      <p className="rounded-lg border border-zinc-700 px-3 py-2 text-xs text-[var(--vlm-text-muted)]">
        Agentic does not mean silent. Restructuring, destructive actions, and rule changes stay consent-gated and
        action-logged.
      </p>
      <label className="block">
        <span className="label">Archivist system nudge</span>
        <CommitTextArea
          initial={archivist.system_prompt}
          className="input min-h-28 resize-y"
          placeholder="Optional. Add archive-specific rules, consent boundaries, or sorting preferences."
          onCommit={(text) => void save({ archivist: { system_prompt: text } })}
        />
      </label>
    </SettingsCard>
  );
}
