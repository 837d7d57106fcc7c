// The connector state that the Account & Trust and the Cloud Drive Connections cards share: the
// connector list, one setup form per connector, the open panels, the one message line, and the
// six connector operations.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import {
  CONNECTOR_IDS,
  disconnectConnector,
  getConnectorAuthUrl,
  getSecurityCapabilities,
  listConnectors,
  messageOf,
  probeConnector,
  saveConnector,
  type ConnectorId,
  type ConnectorList,
  type ConnectorStatus,
  type SettingsRecord,
} from "../../api";
import {
  MAX_OAUTH_FILE_BYTES,
  OAUTH_FILE_TOO_LARGE,
  UNOPENABLE_SIGN_IN_ADDRESS,
  connectorSaveBody,
  connectorSavedMessage,
  createListGate,
  disconnectedMessage,
  fillSetupForm,
  formAfterImport,
  isWebAddress,
  oauthImportBody,
  oauthImportedMessage,
  probeMessage,
  signInFailureMessage,
  signInOpenedMessage,
  type ConnectorSetupForm,
} from "../rules";
import { useSettingsPage } from "./settingsPageContext";

export type SignInPurpose = "archive" | "account";

type Forms = Partial<Record<ConnectorId, ConnectorSetupForm>>;

export interface ConnectorsValue {
  connectorStatuses: ConnectorStatus[];
  setupForm: (id: ConnectorId) => ConnectorSetupForm;
  editSetupForm: (id: ConnectorId, change: Partial<ConnectorSetupForm>) => void;
  /** The connector whose advanced panel is open on the Cloud Drive card. */
  openAdvanced: ConnectorId | null;
  toggleAdvanced: (id: ConnectorId) => void;
  /** The connector whose manual set-up panel is open on the Account & Trust card. */
  manualTrustProvider: ConnectorId | null;
  toggleManualTrust: (id: ConnectorId) => void;
  message: string | null;
  /** Reads the list; rejects on failure, leaving the list as it was. */
  refreshConnectors: () => Promise<void>;
  saveConnectorSetup: (id: ConnectorId) => Promise<void>;
  importOAuthJson: (id: ConnectorId, file: File) => Promise<void>;
  connectorSignIn: (id: ConnectorId, purpose?: SignInPurpose) => Promise<void>;
  probeConnectorAccess: (id: ConnectorId) => Promise<void>;
  disconnectConnectorAccount: (id: ConnectorId) => Promise<void>;
  /** Opens the hidden file chooser of a connector; a pick runs `importOAuthJson`. */
  chooseOAuthFile: (id: ConnectorId) => void;
  /** Where the provider keeps each connector's hidden chooser. */
  registerChooser: (id: ConnectorId, input: HTMLInputElement | null) => void;
}

export const ConnectorsContext = createContext<ConnectorsValue | null>(null);

export function useConnectorsContext(): ConnectorsValue {
  const value = useContext(ConnectorsContext);
  if (!value) throw new Error("A connector card is shown outside the connectors provider.");
  return value;
}

/** The set-up form of each connector, filled from the record where it holds nothing of its own. */
function useSetupForms(connectorRecords: SettingsRecord["connectors"]) {
  const [forms, setForms] = useState<Forms>({});

  // Each new record fills what a form lacks; what it holds stays.
  useEffect(() => {
    setForms((held) => {
      const next: Forms = {};
      for (const id of CONNECTOR_IDS) next[id] = fillSetupForm(held[id], connectorRecords[id], id);
      return next;
    });
  }, [connectorRecords]);

  const setupForm = useCallback(
    (id: ConnectorId) => fillSetupForm(forms[id], connectorRecords[id], id),
    [forms, connectorRecords],
  );

  const editSetupForm = useCallback(
    (id: ConnectorId, change: Partial<ConnectorSetupForm>) =>
      setForms((held) => ({ ...held, [id]: { ...fillSetupForm(held[id], connectorRecords[id], id), ...change } })),
    [connectorRecords],
  );

  return { setForms, setupForm, editSetupForm };
}

/** The connector list shown: the opening read's until a reply of this page's own operations lands. */
function useConnectorList(opened: ConnectorStatus[]) {
  const [ownList, setOwnList] = useState<ConnectorStatus[] | null>(null);
  const [gate] = useState(createListGate);

  /** Sends one list-carrying request; its list replaces the shown one unless a later one did. */
  const withList = useCallback(
    async <T extends ConnectorList>(request: () => Promise<T>): Promise<T> => {
      const ticket = gate.begin();
      const reply = await request();
      if (gate.admit(ticket)) setOwnList(reply.connectors ?? []);
      return reply;
    },
    [gate],
  );

  const refreshConnectors = useCallback(async () => {
    await withList(listConnectors);
  }, [withList]);

  return { connectorStatuses: ownList ?? opened, withList, refreshConnectors };
}

/** The hidden file chooser of each connector, kept by the provider. */
function useOAuthChoosers() {
  const choosers = useRef<Partial<Record<ConnectorId, HTMLInputElement>>>({});
  const chooseOAuthFile = useCallback((id: ConnectorId) => choosers.current[id]?.click(), []);
  const registerChooser = useCallback((id: ConnectorId, input: HTMLInputElement | null) => {
    if (input) choosers.current[id] = input;
    else delete choosers.current[id];
  }, []);
  return { chooseOAuthFile, registerChooser };
}

export function useConnectors(): ConnectorsValue {
  const { settings, reads } = useSettingsPage();
  const { setSecurityCapabilities } = reads;
  const connectorRecords = settings.connectors;
  const { setForms, setupForm, editSetupForm } = useSetupForms(connectorRecords);
  const { connectorStatuses, withList, refreshConnectors } = useConnectorList(reads.connectorStatuses);
  const { chooseOAuthFile, registerChooser } = useOAuthChoosers();
  const [openAdvanced, setOpenAdvanced] = useState<ConnectorId | null>(null);
  const [manualTrustProvider, setManualTrustProvider] = useState<ConnectorId | null>(null);
  const [message, setMessage] = useState<string | null>(null);

  const saveConnectorSetup = useCallback(
    async (id: ConnectorId) => {
      setMessage(null);
      try {
        await withList(() => saveConnector(id, connectorSaveBody(setupForm(id))));
        editSetupForm(id, { clientSecret: "" });
        setMessage(connectorSavedMessage(id));
      } catch (failure) {
        setMessage(messageOf(failure));
      }
    },
    [withList, setupForm, editSetupForm],
  );

  const importOAuthJson = useCallback(
    async (id: ConnectorId, file: File) => {
      setMessage(null);
      if (file.size > MAX_OAUTH_FILE_BYTES) {
        setMessage(OAUTH_FILE_TOO_LARGE);
        return;
      }
      try {
        const body = oauthImportBody(id, await file.text(), connectorRecords[id]);
        await withList(() => saveConnector(id, body));
        setForms((held) => ({ ...held, [id]: formAfterImport(body) }));
        setMessage(oauthImportedMessage(id));
      } catch (failure) {
        setMessage(messageOf(failure));
      }
    },
    [withList, connectorRecords, setForms],
  );

  const connectorSignIn = useCallback(async (id: ConnectorId, purpose: SignInPurpose = "archive") => {
    setMessage(null);
    try {
      const { auth_url: address } = await getConnectorAuthUrl(id, { purpose });
      if (!isWebAddress(address)) {
        setMessage(UNOPENABLE_SIGN_IN_ADDRESS);
        return;
      }
      window.open(address, "_blank", "noopener,noreferrer");
      setMessage(signInOpenedMessage(id));
    } catch (failure) {
      setMessage(signInFailureMessage(messageOf(failure)));
    }
  }, []);

  const probeConnectorAccess = useCallback(
    async (id: ConnectorId) => {
      setMessage(null);
      try {
        const reply = await probeConnector(id);
        await refreshConnectors();
        setMessage(probeMessage(id, reply));
      } catch (failure) {
        setMessage(messageOf(failure));
      }
    },
    [refreshConnectors],
  );

  const disconnectConnectorAccount = useCallback(
    async (id: ConnectorId) => {
      setMessage(null);
      try {
        await withList(() => disconnectConnector(id));
        getSecurityCapabilities().then(setSecurityCapabilities, () => {});
        setMessage(disconnectedMessage(id));
      } catch (failure) {
        setMessage(messageOf(failure));
      }
    },
    [withList, setSecurityCapabilities],
  );

  const toggleAdvanced = useCallback((id: ConnectorId) => setOpenAdvanced((open) => (open === id ? null : id)), []);
  const toggleManualTrust = useCallback(
    (id: ConnectorId) => setManualTrustProvider((open) => (open === id ? null : id)),
    [],
  );

  return useMemo(
    () => ({
      connectorStatuses,
      setupForm,
      editSetupForm,
      openAdvanced,
      toggleAdvanced,
      manualTrustProvider,
      toggleManualTrust,
      message,
      refreshConnectors,
      saveConnectorSetup,
      importOAuthJson,
      connectorSignIn,
      probeConnectorAccess,
      disconnectConnectorAccount,
      chooseOAuthFile,
      registerChooser,
    }),
    [
      connectorStatuses,
      setupForm,
      editSetupForm,
      openAdvanced,
      toggleAdvanced,
      manualTrustProvider,
      toggleManualTrust,
      message,
      refreshConnectors,
      saveConnectorSetup,
      importOAuthJson,
      connectorSignIn,
      probeConnectorAccess,
      disconnectConnectorAccount,
      chooseOAuthFile,
      registerChooser,
    ],
  );
}
