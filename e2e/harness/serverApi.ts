/** One JSON request to the server, as a second client would send it; fails on any non-2xx. */
export async function serverJson<T = unknown>(base: string, path: string, init: RequestInit = {}): Promise<T> {
  const answer = await fetch(`${base}${path}`, {
    ...init,
    headers: { "Content-Type": "application/json", ...(init.headers as Record<string, string> | undefined) },
  });
  const text = await answer.text();
  if (!answer.ok) throw new Error(`${answer.status}: ${text}`);
  return JSON.parse(text) as T;
}

/** Enables the vault with a passphrase; gives the new session's token. */
export async function enrolVault(base: string, passphrase: string, minutes = 10): Promise<string> {
  const session = await serverJson<{ session_token: string }>(base, "/api/security/enroll", {
    method: "POST",
    body: JSON.stringify({ passphrase, auto_lock_minutes: minutes }),
  });
  return session.session_token;
}
