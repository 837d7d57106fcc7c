// The six reads the Settings page starts when it opens, side by side with the record's first
// read. Each fails quietly on its own; the cards read them again after their own operations.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  getContinuity,
  getOllamaDiagnostics,
  getSecurityCapabilities,
  listConnectors,
  listOllamaModels,
  listProviders,
  messageOf,
  type ConnectorStatus,
  type ContinuityStatus,
  type ProviderInfo,
  type SecurityCapabilities,
} from "../../api";
import { summariseOllamaDiagnostics } from "../rules";

export interface OpeningReads {
  providerList: ProviderInfo[];
  securityCapabilities: SecurityCapabilities | null;
  connectorStatuses: ConnectorStatus[];
  continuityStatus: ContinuityStatus | null;
  ollamaModels: string[];
  ollamaError: string | null;
  ollamaNetworkHint: string | null;
  ollamaDiagnosticsSummary: string | null;
  setProviderList: (list: ProviderInfo[]) => void;
  setSecurityCapabilities: (capabilities: SecurityCapabilities | null) => void;
  setConnectorStatuses: (statuses: ConnectorStatus[]) => void;
  setOllamaModels: (models: string[]) => void;
  setOllamaError: (error: string | null) => void;
  setOllamaNetworkHint: (hint: string | null) => void;
  setOllamaDiagnosticsSummary: (summary: string | null) => void;
  /** Reads the continuity status again; a failure rejects and leaves the status as it was. */
  refreshContinuityStatus: () => Promise<void>;
}

const quietly = <T>(
  read: () => Promise<T>,
  take: (value: T) => void,
  onFailure: (failure: unknown) => void = () => {},
) => read().then(take, onFailure);

export function useOpeningReads(): OpeningReads {
  const [providerList, setProviderList] = useState<ProviderInfo[]>([]);
  const [securityCapabilities, setSecurityCapabilities] = useState<SecurityCapabilities | null>(null);
  const [connectorStatuses, setConnectorStatuses] = useState<ConnectorStatus[]>([]);
  const [continuityStatus, setContinuityStatus] = useState<ContinuityStatus | null>(null);
  const [ollamaModels, setOllamaModels] = useState<string[]>([]);
  const [ollamaError, setOllamaError] = useState<string | null>(null);
  const [ollamaNetworkHint, setOllamaNetworkHint] = useState<string | null>(null);
  const [ollamaDiagnosticsSummary, setOllamaDiagnosticsSummary] = useState<string | null>(null);
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void quietly(listProviders, (list) => setProviderList(Array.isArray(list) ? list : []));
    void quietly(getSecurityCapabilities, setSecurityCapabilities);
    void quietly(listConnectors, (reply) => setConnectorStatuses(reply?.connectors ?? []));
    void quietly(getContinuity, setContinuityStatus);
    void quietly(
      listOllamaModels,
      (reply) => {
        setOllamaModels(reply?.models ?? []);
        setOllamaError(reply?.error || null);
        setOllamaNetworkHint(reply?.network_hint || null);
      },
      (failure) => setOllamaError(messageOf(failure)),
    );
    void quietly(getOllamaDiagnostics, (reply) => {
      const summary = summariseOllamaDiagnostics(reply?.checked ?? []);
      setOllamaDiagnosticsSummary(summary || null);
    });
  }, []);

  const refreshContinuityStatus = useCallback(async () => {
    setContinuityStatus(await getContinuity());
  }, []);

  return {
    providerList,
    securityCapabilities,
    connectorStatuses,
    continuityStatus,
    ollamaModels,
    ollamaError,
    ollamaNetworkHint,
    ollamaDiagnosticsSummary,
    setProviderList,
    setSecurityCapabilities,
    setConnectorStatuses,
    setOllamaModels,
    setOllamaError,
    setOllamaNetworkHint,
    setOllamaDiagnosticsSummary,
    refreshContinuityStatus,
  };
}
