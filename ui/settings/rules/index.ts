// What the Settings cards work out without React: the save model, the fixed choices, and the
// rules and formats of accounts, connectors, providers and secrets.
export { boundMessage, trustPolicyOptions, windowsUserText } from "./accountRules";
export {
  CONNECTOR_NAMES,
  CREDENTIAL_NOTES,
  MAX_OAUTH_FILE_BYTES,
  OAUTH_FILE_TOO_LARGE,
  UNOPENABLE_SIGN_IN_ADDRESS,
  connectorSaveBody,
  connectorSavedMessage,
  connectorView,
  createListGate,
  disconnectedMessage,
  fillSetupForm,
  formAfterImport,
  oauthImportBody,
  oauthImportedMessage,
  probeMessage,
  signInFailureMessage,
  signInOpenedMessage,
  type ConnectorSetupForm,
} from "./connectorRules";
export {
  cloudDiscoveryBody,
  cloudKeyPlaceholder,
  cloudModelOptions,
  cloudSaveChange,
  cloudTestBody,
  edgeDiscoveryBody,
  edgeKeyPlaceholder,
  edgeModelOptions,
  edgeSaveChange,
  edgeTestBody,
  keyForProvider,
  localModelOptions,
  modelForProvider,
  setActiveChange,
  tabLabel,
  visibleCloudProviders,
  type EdgeForm,
  type PerVendor,
} from "./providerRules";
export { base64UrlEncode, formatStatusLabel, summariseOllamaDiagnostics } from "./settingsFormat";
export {
  PARTICLE_BUDGET,
  WORKER_COUNT,
  categoryWeightOf,
  createSettingsStore,
  joinKnownContexts,
  meaningFeedbackToggle,
  numberOrFallback,
  paletteWith,
  particleBudgetOf,
  splitKeywordTerms,
  splitKnownContexts,
  toggleOf,
  workerCountOf,
  type SaveInput,
  type SettingsStore,
} from "./settingsSave";
export {
  DEFAULT_AUTHENTICATORS,
  archivistRoutingOptions,
  continuityChannelOptions,
  folderStrategyOptions,
  materializationOptions,
  meaningFeedbackOptions,
  processingPreferenceOptions,
  remoteProviderOptions,
  shownDocumentForms,
  themeColorFields,
  visualQualityOptions,
} from "./settingsVocabulary";
export { secretPlaceholder } from "./storedSecret";
export { cancelThemeSave, scheduleThemeSave } from "./themeSave";
export { isWebAddress } from "./webAddress";
export {
  assertionBody,
  assertionOptions,
  creationOptions,
  credentialFacility,
  registrationBody,
} from "./webAuthnCeremony";
