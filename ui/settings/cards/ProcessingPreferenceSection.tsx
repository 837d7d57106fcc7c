import { OptionCard, OptionGrid } from "./OptionCard";
import { SettingsCard } from "./SettingsCard";
import { useSettingsPage } from "../hooks";
import { processingPreferenceOptions } from "../rules";

export function ProcessingPreferenceSection() {
  const { settings, save } = useSettingsPage();
  return (
    <SettingsCard title="Processing Preference">
      <OptionGrid>
        {processingPreferenceOptions.map((option) => (
          <OptionCard
            key={option.value}
            label={option.label}
            description={option.description}
            selected={settings.ai.preference === option.value}
            // Every other ai key, a stored key's mask included, goes back as read.
            onSelect={() => void save({ ai: { preference: option.value } })}
          />
        ))}
      </OptionGrid>
    </SettingsCard>
  );
}
