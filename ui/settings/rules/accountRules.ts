// The Account & Trust card's table and texts, free of React.
import type { AccountSettings } from "../../api";
import type { Choice } from "./settingsVocabulary";

export type TrustPolicy = "local_first" | "external_second_factor" | "external_required_for_remote";

export const trustPolicyOptions: readonly Choice<TrustPolicy>[] = [
  {
    value: "local_first",
    label: "Local first",
    description: "Local vault ownership is primary; external identity is optional.",
  },
  {
    value: "external_second_factor",
    label: "External as factor",
    description: "Use external identity as a second trust surface.",
  },
  {
    value: "external_required_for_remote",
    label: "External for remote",
    description: "Require external identity for NAS or hybrid sessions.",
  },
];

/** The bound user as the system names it: the domain and one backslash when there is a domain. */
export function windowsUserText(account: AccountSettings): string {
  if (!account.os_account_bound) return "Not bound yet";
  return account.os_user_domain ? `${account.os_user_domain}\\${account.os_username}` : account.os_username;
}

export const boundMessage = (display: string) => `Local account bound to ${display}.`;
