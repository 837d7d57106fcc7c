import { useState } from "react";
import { DEFAULT_SERVER_URL, SERVER_BASE_STORAGE_KEY, setServerBase } from "../../api";
import { readStorage } from "../../platform";
import { SettingsCard } from "./SettingsCard";
import { reloadDocument } from "../documentReload";
import { useSettingsPage } from "../hooks";

/** The stored address when the key exists, even an empty one; else the default address. */
function storedAddress(): string {
  return readStorage("localStorage", SERVER_BASE_STORAGE_KEY) ?? DEFAULT_SERVER_URL;
}

export function ServerConnectionSection() {
  const { security } = useSettingsPage();
  const [address, setAddress] = useState(storedAddress);

  // A live session is locked at the server that issued it before the address changes, so the
  // token never travels to the address just typed.
  const apply = async () => {
    if (security.activeSession) await security.lock();
    setServerBase(address);
    reloadDocument();
  };

  return (
    <SettingsCard
      title="Server Connection"
      description="Leave localhost in place for standalone mode. Change to your NAS address for thin-client mode."
    >
      <div className="flex gap-2">
        <input
          className="input flex-1"
          aria-label="Server address"
          value={address}
          placeholder={DEFAULT_SERVER_URL}
          onChange={(event) => setAddress(event.target.value)}
        />
        <button type="button" className="btn-primary" onClick={() => void apply()}>
          Apply
        </button>
      </div>
    </SettingsCard>
  );
}
