// "Cloud Provider": one tab per hosted vendor, with its key, its model, a model discovery, a
// connection test and the choice of the active vendor.
import { useState, type ReactNode } from "react";
import { ExternalLink } from "lucide-react";
import { listProviderModels, messageOf, testProvider, type ProviderInfo } from "../../api";
import {
  cloudDiscoveryBody,
  cloudKeyPlaceholder,
  cloudModelOptions,
  cloudSaveChange,
  cloudTestBody,
  isWebAddress,
  keyForProvider,
  modelForProvider,
  setActiveChange,
  tabLabel,
  visibleCloudProviders,
  type PerVendor,
} from "../rules";
import { DiscoverButton, SaveSpinner, TestStateIcon, type TestState } from "./ProviderPieces";
import { useSettingsPage } from "../hooks";

function GetKeyLink({ address }: { address: string | null | undefined }) {
  const content: ReactNode = (
    <>
      Get key
      <ExternalLink aria-hidden size={10} />
    </>
  );
  // Only a web address becomes a link; the host hands it to the system's browser.
  if (!isWebAddress(address)) {
    return <span className="inline-flex items-center gap-1 text-xs text-[var(--vlm-text-muted)]">{content}</span>;
  }
  return (
    <a
      href={address}
      target="_blank"
      rel="noreferrer"
      className="inline-flex items-center gap-1 text-xs text-[var(--vlm-primary)] hover:underline"
    >
      {content}
    </a>
  );
}

const setEntry =
  <T,>(id: string, value: T) =>
  (entries: PerVendor<T>) => ({ ...entries, [id]: value });

export function CloudProviderSection() {
  const { settings, saving, save, reads } = useSettingsPage();
  const ai = settings.ai;
  const vendors = visibleCloudProviders(reads.providerList);
  const [selectedCloudTab, setSelectedCloudTab] = useState("claude");
  const [cloudKeyInputs, setCloudKeyInputs] = useState<PerVendor<string>>({});
  const [cloudModelChoices, setCloudModelChoices] = useState<PerVendor<string>>({});
  const [discoveredCloudModels, setDiscoveredCloudModels] = useState<PerVendor<string[]>>({});
  const [cloudDiscovering, setCloudDiscovering] = useState<PerVendor<boolean>>({});
  const [cloudDiscoveryErrors, setCloudDiscoveryErrors] = useState<PerVendor<string>>({});
  const [cloudTestStates, setCloudTestStates] = useState<PerVendor<TestState>>({});
  const [cloudTestErrors, setCloudTestErrors] = useState<PerVendor<string>>({});

  const discoverCloudModels = async (id: string) => {
    setCloudDiscovering(setEntry(id, true));
    setCloudDiscoveryErrors(setEntry(id, ""));
    try {
      const reply = await listProviderModels(cloudDiscoveryBody(id, keyForProvider(id, cloudKeyInputs, ai)));
      setDiscoveredCloudModels(setEntry(id, reply.models ?? []));
      if (reply.error) setCloudDiscoveryErrors(setEntry(id, reply.error));
    } catch (failure) {
      setCloudDiscoveryErrors(setEntry(id, messageOf(failure)));
    } finally {
      setCloudDiscovering(setEntry(id, false));
    }
  };

  const testCloudProvider = async (id: string) => {
    setCloudTestStates(setEntry<TestState>(id, "testing"));
    try {
      const reply = await testProvider(
        cloudTestBody(id, keyForProvider(id, cloudKeyInputs, ai), modelForProvider(id, cloudModelChoices, ai)),
      );
      if (reply.ok) {
        setCloudTestStates(setEntry<TestState>(id, "ok"));
      } else {
        setCloudTestStates(setEntry<TestState>(id, "fail"));
        setCloudTestErrors(setEntry(id, reply.error || "Failed"));
      }
    } catch (failure) {
      setCloudTestStates(setEntry<TestState>(id, "fail"));
      setCloudTestErrors(setEntry(id, messageOf(failure)));
    }
  };

  const saveCloudProvider = (id: string) => void save({ ai: cloudSaveChange(id, cloudKeyInputs, cloudModelChoices) });

  const vendor = vendors.find((entry) => entry.id === selectedCloudTab);

  return (
    <section aria-label="Cloud Provider" className="card p-6">
      <h2 className="section-title">Cloud Provider</h2>
      {vendors.length > 0 ? (
        <div role="tablist" className="flex gap-1 rounded-lg bg-zinc-900 p-1">
          {vendors.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="tab"
              aria-selected={entry.id === selectedCloudTab}
              onClick={() => setSelectedCloudTab(entry.id)}
              className={`flex-1 rounded-md px-3 py-1.5 text-sm transition-colors ${
                entry.id === selectedCloudTab
                  ? "bg-zinc-700 text-[var(--vlm-text)]"
                  : "text-[var(--vlm-text-muted)] hover:text-[var(--vlm-text)]"
              }`}
            >
              {tabLabel(entry.label)}
            </button>
          ))}
        </div>
      ) : null}
      {vendor ? (
        <VendorPanel
          vendor={vendor}
          active={ai.cloud_provider === vendor.id}
          keyText={cloudKeyInputs[vendor.id] ?? ""}
          keyPlaceholder={cloudKeyPlaceholder(vendor.id, ai)}
          onKey={(text) => setCloudKeyInputs(setEntry(vendor.id, text))}
          modelValue={modelForProvider(vendor.id, cloudModelChoices, ai)}
          modelOptions={cloudModelOptions(
            vendor,
            discoveredCloudModels[vendor.id] ?? [],
            ai,
            cloudModelChoices[vendor.id],
          )}
          onModel={(model) => setCloudModelChoices(setEntry(vendor.id, model))}
          discovering={cloudDiscovering[vendor.id] === true}
          discoveryError={cloudDiscoveryErrors[vendor.id] || null}
          testState={cloudTestStates[vendor.id] ?? "idle"}
          testError={cloudTestErrors[vendor.id] || null}
          saving={saving}
          onSetActive={() => void save({ ai: setActiveChange(vendor.id) })}
          onDiscover={() => void discoverCloudModels(vendor.id)}
          onTest={() => void testCloudProvider(vendor.id)}
          onSave={() => saveCloudProvider(vendor.id)}
        />
      ) : null}
    </section>
  );
}

interface VendorPanelProps {
  vendor: ProviderInfo;
  active: boolean;
  keyText: string;
  keyPlaceholder: string;
  onKey: (text: string) => void;
  modelValue: string;
  modelOptions: { value: string; label: string }[];
  onModel: (model: string) => void;
  discovering: boolean;
  discoveryError: string | null;
  testState: TestState;
  testError: string | null;
  saving: boolean;
  onSetActive: () => void;
  onDiscover: () => void;
  onTest: () => void;
  onSave: () => void;
}

function VendorPanel(props: VendorPanelProps) {
  const { vendor, active } = props;
  return (
    <div role="tabpanel" aria-label={vendor.label} className="mt-4 space-y-4">
      <div className="flex items-center justify-between gap-3">
        <span className="text-sm font-medium text-[var(--vlm-text)]">{vendor.label}</span>
        <button
          type="button"
          onClick={props.onSetActive}
          className={`badge border ${
            active
              ? "border-[color-mix(in_srgb,var(--vlm-primary)_30%,transparent)] bg-[color-mix(in_srgb,var(--vlm-primary)_10%,transparent)] text-[var(--vlm-primary)]"
              : "border-zinc-700 bg-zinc-800 text-zinc-400 hover:text-zinc-200"
          }`}
        >
          {active ? "Active" : "Set active"}
        </button>
      </div>
      <div>
        <div className="mb-1.5 flex items-center justify-between">
          <span className="label mb-0">API Key</span>
          <GetKeyLink address={vendor.key_url} />
        </div>
        <input
          type="password"
          aria-label="API Key"
          autoComplete="off"
          className="input"
          value={props.keyText}
          placeholder={props.keyPlaceholder}
          onChange={(event) => props.onKey(event.target.value)}
        />
      </div>
      <div>
        <div className="mb-1.5 flex items-center justify-between">
          <span className="label mb-0">Model</span>
          <DiscoverButton discovering={props.discovering} onDiscover={props.onDiscover} />
        </div>
        <select
          aria-label="Model"
          className="input"
          value={props.modelValue}
          onChange={(event) => props.onModel(event.target.value)}
        >
          {props.modelOptions.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        {props.discoveryError ? <p className="mt-1 text-xs text-amber-400">{props.discoveryError}</p> : null}
      </div>
      <div className="flex flex-wrap gap-2">
        <button type="button" className="btn-ghost" disabled={props.testState === "testing"} onClick={props.onTest}>
          <TestStateIcon state={props.testState} />
          Test connection
        </button>
        <button type="button" className="btn-primary" disabled={props.saving} onClick={props.onSave}>
          <SaveSpinner saving={props.saving} />
          Save
        </button>
      </div>
      {props.testState === "fail" && props.testError ? <p className="text-xs text-red-400">{props.testError}</p> : null}
    </div>
  );
}
