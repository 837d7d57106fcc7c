import { SettingsCard } from "./SettingsCard";

export function SecurityVaultSection() {
  return <SettingsCard title="Security Vault" />;
}
