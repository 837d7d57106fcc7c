// The web-authentication requests of the vault card: what the web view is asked for, and the
// bodies that carry its answers to the server, every binary member in base64url.
import type { WebAuthnAssertionBody, WebAuthnChallenge, WebAuthnKind, WebAuthnRegisterBody } from "../../api";
import { base64UrlDecode, base64UrlEncode, randomBytes } from "./settingsFormat";

const CEREMONY_TIMEOUT_MS = 60000;

/** The web view's credential facility, or null where it offers none of the needed operation. */
export function credentialFacility(operation: "create" | "get"): CredentialsContainer | null {
  if (typeof window === "undefined" || typeof window.PublicKeyCredential === "undefined") return null;
  const container = typeof navigator !== "undefined" ? navigator.credentials : undefined;
  return container && typeof container[operation] === "function" ? container : null;
}

/** A new credential for the kind, over the server's challenge and user handle. */
export function creationOptions(
  kind: WebAuthnKind,
  issued: WebAuthnChallenge,
  displayName: string,
): PublicKeyCredentialCreationOptions {
  const name = displayName || "Local Owner";
  return {
    challenge: base64UrlDecode(issued.challenge),
    rp: { name: "VELM0.RA" },
    user: { id: issued.user_id ? base64UrlDecode(issued.user_id) : randomBytes(16), name, displayName: name },
    pubKeyCredParams: [
      { type: "public-key", alg: -7 },
      { type: "public-key", alg: -257 },
    ],
    authenticatorSelection: {
      authenticatorAttachment: kind === "windows_hello" ? "platform" : "cross-platform",
      userVerification: "required",
    },
    timeout: CEREMONY_TIMEOUT_MS,
    attestation: "none",
  };
}

export function assertionOptions(issued: WebAuthnChallenge, credentialId: string): PublicKeyCredentialRequestOptions {
  return {
    challenge: base64UrlDecode(issued.challenge),
    allowCredentials: [{ type: "public-key", id: base64UrlDecode(credentialId) }],
    timeout: CEREMONY_TIMEOUT_MS,
    userVerification: "required",
  };
}

export function registrationBody(kind: WebAuthnKind, credential: PublicKeyCredential): WebAuthnRegisterBody {
  const response = credential.response as AuthenticatorAttestationResponse;
  return {
    kind,
    credential_id: base64UrlEncode(credential.rawId),
    client_data_json: base64UrlEncode(response.clientDataJSON),
    attestation_object: base64UrlEncode(response.attestationObject),
  };
}

export function assertionBody(kind: WebAuthnKind, assertion: PublicKeyCredential): WebAuthnAssertionBody {
  const response = assertion.response as AuthenticatorAssertionResponse;
  return {
    kind,
    credential_id: base64UrlEncode(assertion.rawId),
    client_data_json: base64UrlEncode(response.clientDataJSON),
    authenticator_data: base64UrlEncode(response.authenticatorData),
    signature: base64UrlEncode(response.signature),
  };
}
