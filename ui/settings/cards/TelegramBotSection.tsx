// "Telegram Bot": the bot token, stored and never shown, and the switch that runs the bot.
import { useState } from "react";
import { Field } from "./SettingsCard";
import { SettingsSwitch } from "./SettingsSwitch";
import { useSettingsPage } from "../hooks";
import { secretPlaceholder } from "../rules";

export function TelegramBotSection() {
  const { settings, save } = useSettingsPage();
  const [tokenText, setTokenText] = useState("");

  return (
    <section aria-label="Telegram Bot" className="card p-6">
      <h2 className="section-title">Telegram Bot</h2>
      <div className="mt-4 space-y-4">
        <Field label="Bot Token">
          <input
            type="password"
            className="input"
            autoComplete="off"
            value={tokenText}
            placeholder={secretPlaceholder(settings.telegram.bot_token, "From @BotFather")}
            onChange={(event) => setTokenText(event.target.value)}
            // An empty field saves nothing: the stored token stays.
            onBlur={() => {
              if (tokenText !== "") void save({ telegram: { bot_token: tokenText } });
            }}
          />
        </Field>
        <SettingsSwitch
          checked={settings.telegram.enabled}
          label="Enable bot"
          onToggle={() => void save((working) => ({ telegram: { enabled: !working.telegram.enabled } }))}
        />
      </div>
    </section>
  );
}
