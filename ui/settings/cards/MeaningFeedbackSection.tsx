import { OptionCard, OptionGrid } from "./OptionCard";
import { SettingsCard } from "./SettingsCard";
import { useSettingsPage } from "../hooks";
import { meaningFeedbackOptions, meaningFeedbackToggle } from "../rules";

export function MeaningFeedbackSection() {
  const { settings, save } = useSettingsPage();
  return (
    <SettingsCard
      title="Meaning feedback"
      description="Local-only scaffolding for future anonymous improvement signals. Network transport is not implemented, raw content is blocked, and every option defaults off."
    >
      <OptionGrid>
        {meaningFeedbackOptions.map((option) => {
          const on = settings.meaning_feedback[option.value] === true;
          return (
            <OptionCard
              key={option.value}
              label={option.label}
              description={option.description}
              selected={on}
              onSelect={() => void save(meaningFeedbackToggle(option.value))}
              footer={
                <div className="mt-2 text-[11px] tracking-widest text-[var(--vlm-primary)] uppercase">
                  {on ? "queued, inert" : "off"}
                </div>
              }
            />
          );
        })}
      </OptionGrid>
      <p className="rounded-lg border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-xs text-amber-200">
        Raw content feedback is locked off in this build. Future telemetry must be explicit, anonymous, opt-in, and
        never include source files, filenames, source paths, or private identifiers by default.
      </p>
    </SettingsCard>
  );
}
