// The operations behind the vault card's authenticator tiles: the security keys (Windows Hello and
// FIDO2) through the web view's credential facility, the authenticator app, and the presence
// checks. Each reports in the card's authenticator or presence message.
import { useState } from "react";
import {
  checkPresence,
  clearWebAuthn,
  enrollTotp,
  getWebAuthnChallenge,
  messageOf,
  registerWebAuthn,
  removeTotp,
  verifyTotpEnrollment,
  type CapabilitiesReply,
  type WebAuthnKind,
} from "../../api";
import { assertionBody, assertionOptions, creationOptions, credentialFacility, registrationBody } from "../rules";
import { useSettingsPage } from "./settingsPageContext";

const KEY_NAMES: Record<WebAuthnKind, string> = { windows_hello: "Windows Hello", fido2: "Security key" };

/** A failure's own message, or the fixed text when it has none. */
const messageOr = (failure: unknown, fallback: string) => (failure instanceof Error ? failure.message : "") || fallback;

export interface AuthenticatorMessages {
  authenticator: (message: string | null) => void;
  presence: (message: string | null) => void;
}

function useCapabilitiesTaker() {
  const { setSecurityCapabilities } = useSettingsPage().reads;
  return (reply: CapabilitiesReply) => setSecurityCapabilities(reply?.capabilities ?? null);
}

/** Windows Hello and security keys: the device check, set-up, removal and the presence check. */
export function useSecurityKeys(say: AuthenticatorMessages) {
  const { settings, reload } = useSettingsPage();
  const takeCapabilities = useCapabilitiesTaker();
  const [deviceCheckMessage, setDeviceCheckMessage] = useState<string | null>(null);

  const checkWindowsHelloDevice = async () => {
    const query =
      typeof window.PublicKeyCredential === "undefined"
        ? undefined
        : window.PublicKeyCredential.isUserVerifyingPlatformAuthenticatorAvailable;
    if (typeof query !== "function") {
      setDeviceCheckMessage("Windows Hello is not exposed in this WebView.");
      return;
    }
    try {
      const available = await query.call(window.PublicKeyCredential);
      setDeviceCheckMessage(
        available
          ? "Windows Hello is available on this device."
          : "No platform authenticator reported by this WebView.",
      );
    } catch (failure) {
      setDeviceCheckMessage(messageOr(failure, "Windows Hello check failed."));
    }
  };

  const registerAuthenticator = async (kind: WebAuthnKind) => {
    say.authenticator(null);
    const credentials = credentialFacility("create");
    if (!credentials) {
      say.authenticator("This WebView does not expose platform authenticator setup.");
      return;
    }
    try {
      const issued = await getWebAuthnChallenge({ kind, purpose: "register" });
      const publicKey = creationOptions(kind, issued, settings.account.local_display_name);
      const credential = (await credentials.create({ publicKey })) as PublicKeyCredential | null;
      if (!credential) {
        say.authenticator("No credential was created.");
        return;
      }
      takeCapabilities(await registerWebAuthn(registrationBody(kind, credential)));
      say.authenticator(`${KEY_NAMES[kind]} is active.`);
      reload(); // the new credential id, so that "Verify" works at once
    } catch (failure) {
      say.authenticator(messageOr(failure, "Authenticator setup was cancelled."));
    }
  };

  const removeAuthenticator = async (kind: WebAuthnKind) => {
    say.authenticator(null);
    try {
      takeCapabilities(await clearWebAuthn({ kind }));
      say.authenticator(`${KEY_NAMES[kind]} removed.`);
      reload();
    } catch (failure) {
      say.authenticator(messageOf(failure));
    }
  };

  const verifyKeyPresence = async (kind: WebAuthnKind) => {
    say.presence(null);
    const stored =
      kind === "windows_hello"
        ? settings.authenticators.windows_hello_credential_id
        : settings.authenticators.fido2_credential_id;
    const credentials = credentialFacility("get");
    if (!stored || !credentials) {
      say.presence("This presence credential is not available in this WebView yet.");
      return;
    }
    try {
      const issued = await getWebAuthnChallenge({ kind, purpose: "assert" });
      const assertion = (await credentials.get({
        publicKey: assertionOptions(issued, stored),
      })) as PublicKeyCredential | null;
      if (!assertion) {
        say.presence("Presence check was cancelled.");
        return;
      }
      const result = await checkPresence(assertionBody(kind, assertion));
      say.presence(result.detail);
    } catch (failure) {
      say.presence(messageOr(failure, "Presence check was cancelled."));
    }
  };

  return { deviceCheckMessage, checkWindowsHelloDevice, registerAuthenticator, removeAuthenticator, verifyKeyPresence };
}

/** The authenticator app: its set-up with the setup key and a first code, removal and the presence check. */
export function useAuthenticatorApp(say: AuthenticatorMessages) {
  const takeCapabilities = useCapabilitiesTaker();
  const [totpSetupSecret, setTotpSetupSecret] = useState("");
  const [totpSetupUri, setTotpSetupUri] = useState("");
  const [totpSetupCode, setTotpSetupCode] = useState("");
  const [totpPresenceCode, setTotpPresenceCode] = useState("");

  const startTotpSetup = async () => {
    say.authenticator(null);
    try {
      const enrolment = await enrollTotp();
      setTotpSetupSecret(enrolment.secret);
      setTotpSetupUri(enrolment.otpauth_uri);
      say.authenticator("Add this setup key to your authenticator app, then enter the 6-digit code.");
    } catch (failure) {
      say.authenticator(messageOf(failure));
    }
  };

  const confirmTotpSetup = async () => {
    say.authenticator(null);
    if (!totpSetupSecret || totpSetupCode.trim() === "") {
      say.authenticator("Enter the 6-digit code from your authenticator app.");
      return;
    }
    try {
      takeCapabilities(await verifyTotpEnrollment({ secret: totpSetupSecret, code: totpSetupCode }));
      setTotpSetupCode("");
      setTotpSetupSecret("");
      setTotpSetupUri("");
      say.authenticator("Authenticator app is active.");
    } catch (failure) {
      say.authenticator(messageOf(failure));
    }
  };

  const removeTotpAuthenticator = async () => {
    say.authenticator(null);
    try {
      takeCapabilities(await removeTotp());
      say.authenticator("Authenticator app removed.");
    } catch (failure) {
      say.authenticator(messageOf(failure));
    }
  };

  const verifyTotpPresence = async () => {
    say.presence(null);
    try {
      const result = await checkPresence({ kind: "totp", code: totpPresenceCode });
      if (result.ok) {
        say.presence(result.detail);
        setTotpPresenceCode("");
      } else {
        say.presence("Authenticator code did not verify.");
      }
    } catch (failure) {
      say.presence(messageOf(failure));
    }
  };

  return {
    totpSetupSecret,
    totpSetupUri,
    totpSetupCode,
    setTotpSetupCode,
    totpPresenceCode,
    setTotpPresenceCode,
    startTotpSetup,
    confirmTotpSetup,
    removeTotpAuthenticator,
    verifyTotpPresence,
  };
}

/** The check of the linked external account. */
export function useLinkedSsoCheck(say: AuthenticatorMessages) {
  const { settings } = useSettingsPage();
  return async () => {
    say.presence(null);
    try {
      const result = await checkPresence({
        kind: "external",
        provider: settings.account.external_provider || "google",
      });
      say.presence(result.detail);
    } catch (failure) {
      say.presence(messageOf(failure));
    }
  };
}

export type SecurityKeys = ReturnType<typeof useSecurityKeys>;
export type AuthenticatorApp = ReturnType<typeof useAuthenticatorApp>;
