// The rules of the model-provider cards, free of React and of the network: which vendors get a
// tab, what a discovery or test request carries, the select options and what each save changes.
import {
  CLOUD_PROVIDER_IDS,
  type AiSettings,
  type ProviderInfo,
  type ProviderModelsBody,
  type ProviderTestBody,
} from "../../api";
import { uniqueNonEmpty, unmaskSecret } from "./settingsFormat";
import { secretPlaceholder } from "./storedSecret";

/** The vendors of the server's list that the page shows, in the server's order. */
export function visibleCloudProviders(list: readonly ProviderInfo[]): ProviderInfo[] {
  return list.filter((provider) => (CLOUD_PROVIDER_IDS as readonly string[]).includes(provider.id));
}

/** A tab shows the label up to its first blank. */
export function tabLabel(label: string): string {
  return label.split(" ")[0];
}

/** Per vendor id: what the user typed or picked. An id is present once the user did. */
export type PerVendor<T> = Partial<Record<string, T>>;

/**
 * The key a request carries for a vendor: what was typed for it, even when emptied again; else,
 * for the active vendor, the stored key unless it is the mask; else none (the empty text).
 */
export function keyForProvider(id: string, keyInputs: PerVendor<string>, ai: AiSettings): string {
  const typed = keyInputs[id];
  if (typed !== undefined) return typed;
  return ai.cloud_provider === id ? unmaskSecret(ai.cloud_api_key) : "";
}

/**
 * The model a test carries and the select shows: the one picked for the vendor; else the active
 * vendor's stored one; else none (the select's default entry).
 */
export function modelForProvider(id: string, modelChoices: PerVendor<string>, ai: AiSettings): string {
  const picked = modelChoices[id];
  if (picked !== undefined) return picked;
  return ai.cloud_provider === id ? ai.cloud_model : "";
}

export function cloudDiscoveryBody(id: string, key: string): ProviderModelsBody {
  return key ? { provider: id, api_key: key } : { provider: id };
}

export function cloudTestBody(id: string, key: string, model: string): ProviderTestBody {
  const body: { provider: string; api_key?: string; model?: string } = { provider: id };
  if (key) body.api_key = key;
  if (model) body.model = model;
  return body;
}

export interface SelectOption {
  value: string;
  label: string;
}

/** "Default (…)" first, then every model name once, in the order the card lists them. */
export function cloudModelOptions(
  provider: ProviderInfo,
  discovered: readonly string[],
  ai: AiSettings,
  picked: string | undefined,
): SelectOption[] {
  const defaultModel = provider.default_model ?? "";
  const names = uniqueNonEmpty([
    defaultModel,
    ...provider.models,
    ...discovered,
    ai.cloud_provider === provider.id ? ai.cloud_model : "",
    picked ?? "",
  ]);
  return [{ value: "", label: `Default (${defaultModel})` }, ...names.map((name) => ({ value: name, label: name }))];
}

/** A placeholder in the shape of a key, for a vendor with no key stored. */
export const CLOUD_KEY_SAMPLE = "sk-...";

export function cloudKeyPlaceholder(id: string, ai: AiSettings): string {
  return secretPlaceholder(ai.cloud_provider === id ? ai.cloud_api_key : "", CLOUD_KEY_SAMPLE);
}

export const EDGE_KEY_HINT = "Usually blank for LAN runtimes";

export function edgeKeyPlaceholder(ai: AiSettings): string {
  return secretPlaceholder(ai.edge_api_key, EDGE_KEY_HINT);
}

// --- Edge runtime ------------------------------------------------------------------------------

/** The Edge card's fields. */
export interface EdgeForm {
  baseUrl: string;
  model: string;
  apiKey: string;
}

/** The key a request carries: the typed one as typed, else the stored one unless it is the mask. */
function edgeKeyOf(form: EdgeForm, ai: AiSettings): string {
  return form.apiKey || unmaskSecret(ai.edge_api_key);
}

export function edgeDiscoveryBody(form: EdgeForm, ai: AiSettings): ProviderModelsBody {
  const key = edgeKeyOf(form, ai);
  const base = { provider: "edge" as const, edge_base_url: form.baseUrl || ai.edge_base_url };
  return key ? { ...base, edge_api_key: key } : base;
}

export function edgeTestBody(form: EdgeForm, ai: AiSettings): ProviderTestBody {
  const key = edgeKeyOf(form, ai);
  const base = {
    provider: "edge" as const,
    edge_provider: "openai_compatible" as const,
    edge_model: form.model || ai.edge_model,
    edge_base_url: form.baseUrl || ai.edge_base_url,
  };
  return key ? { ...base, edge_api_key: key } : base;
}

/** The edge select: the form's model, the stored one, then the discovered ones, each once. */
export function edgeModelOptions(form: EdgeForm, ai: AiSettings, discovered: readonly string[]): string[] {
  return uniqueNonEmpty([form.model, ai.edge_model, ...discovered]);
}

/** The local select: the stored model, then the runtime's models, each once. */
export function localModelOptions(ai: AiSettings, listed: readonly string[]): string[] {
  return uniqueNonEmpty([ai.local_model, ...listed]);
}

// --- What each save changes in the `ai` group --------------------------------------------------

/** "Save": the vendor becomes active, with the key typed for it and the model picked, if any. */
export function cloudSaveChange(
  id: string,
  keyInputs: PerVendor<string>,
  modelChoices: PerVendor<string>,
): Partial<AiSettings> {
  const change: Partial<AiSettings> = { cloud_provider: id };
  const typed = keyInputs[id];
  if (typed !== undefined) change.cloud_api_key = typed;
  const picked = modelChoices[id];
  if (picked !== undefined) change.cloud_model = picked;
  return change;
}

export const setActiveChange = (id: string): Partial<AiSettings> => ({ cloud_provider: id });

/** "Save edge": the fields as they stand; the key only when it holds more than blanks. */
export function edgeSaveChange(form: EdgeForm): Partial<AiSettings> {
  const change: Partial<AiSettings> = {
    edge_provider: "openai_compatible",
    edge_model: form.model,
    edge_base_url: form.baseUrl,
  };
  const key = form.apiKey.trim();
  if (key) change.edge_api_key = key;
  return change;
}
