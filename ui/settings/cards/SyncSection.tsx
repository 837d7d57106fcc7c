// "Sync (NAS / Remote)": the share and VPN profile that the desktop sync command reads.
import { CommitInput, Field } from "./SettingsCard";
import { useSettingsPage } from "../hooks";

const SHARE_EXAMPLE = "\\\\192.168.1.20\\share";
const MAPPED_DRIVE_EXAMPLE = "Z:\\Velmora";

export function SyncSection() {
  const { settings, save } = useSettingsPage();
  const sync = settings.sync;
  // The group travels whole, `sync_path` as read included.
  const saveSync = (key: "nas_address" | "vpn_profile", text: string) => void save({ sync: { [key]: text } });

  return (
    <section aria-label="Sync (NAS / Remote)" className="card p-6">
      <h2 className="section-title">Sync (NAS / Remote)</h2>
      <p className="-mt-1 text-sm text-[var(--vlm-text-muted)]">
        Used by the desktop sync command. Leave blank if using Syncthing. For Buffalo/SMB devices, enter an explicit
        share path; a host-only IP cannot identify which share to open.
      </p>
      <div className="mt-4 space-y-4">
        <div>
          <Field label="NAS address">
            <CommitInput
              initial={sync.nas_address}
              placeholder={`${SHARE_EXAMPLE} or ${MAPPED_DRIVE_EXAMPLE}`}
              onCommit={(text) => saveSync("nas_address", text)}
            />
          </Field>
          <p className="mt-1.5 text-xs text-[var(--vlm-text-muted)]">
            Buffalo NAS Navigator may show the device IP, but Windows file access still needs a share name such as{" "}
            <span className="font-mono text-zinc-300">{SHARE_EXAMPLE}</span> or a mapped drive. VELMO.RA will not guess
            credentials or scan the whole NAS by default.
          </p>
        </div>
        <Field label="VPN profile (optional)">
          <CommitInput
            initial={sync.vpn_profile}
            placeholder="wireguard-home"
            onCommit={(text) => saveSync("vpn_profile", text)}
          />
        </Field>
      </div>
    </section>
  );
}
