// The stored session (`auth.json`, read by the native side too) and the one
// token renewal that the backend client and the silent renewal share. Every
// change of the access token is handed to the native side, renewals included,
// so dictation and streaming reconnects never hold an expired token.
import { invoke } from '../bridge';
import { openKnownStore } from '../storage/storeFiles';
import { installCloudAuth } from './cloudClient';
import { deployment } from './deployment';
import * as platform from './platformClient';
import type { PlatformUser } from './platformClient';

export const DEFAULT_LIFETIME_SECS = 3600;

export interface StoredSession {
  accessToken: string | null;
  refreshToken: string | null;
  user: PlatformUser | null;
  expiresAt: number | null;
}

const SESSION_KEYS = ['accessToken', 'refreshToken', 'user', 'expiresAt'] as const;

export async function readStoredSession(): Promise<StoredSession> {
  const store = await openKnownStore('auth');
  const [accessToken, refreshToken, user, expiresAt] = await Promise.all(SESSION_KEYS.map((key) => store.get(key)));
  return {
    accessToken: typeof accessToken === 'string' ? accessToken : null,
    refreshToken: typeof refreshToken === 'string' ? refreshToken : null,
    user: user && typeof user === 'object' ? (user as PlatformUser) : null,
    expiresAt: typeof expiresAt === 'number' ? expiresAt : null,
  };
}

export async function writeStoredSession(values: Partial<StoredSession>): Promise<void> {
  const store = await openKnownStore('auth');
  for (const [key, value] of Object.entries(values)) if (value !== undefined) await store.set(key, value);
  await store.save();
}

export async function clearStoredSession(): Promise<void> {
  const store = await openKnownStore('auth');
  for (const key of SESSION_KEYS) await store.delete(key);
  await store.save();
}

export const expiryFrom = (expiresIn: number | undefined, now = Date.now()) =>
  now + (expiresIn ?? DEFAULT_LIFETIME_SECS) * 1000;

type RenewListener = (expiresAt: number) => void;
const renewListeners = new Set<RenewListener>();
let renewal: Promise<string> | null = null;

/** Told of every successful renewal (the sign-in state reschedules its timer). */
export function onRenewed(listener: RenewListener): () => void {
  renewListeners.add(listener);
  return () => renewListeners.delete(listener);
}

export function renewToken(): Promise<string> {
  renewal ??= (async () => {
    const stored = await readStoredSession().catch(() => null);
    const refreshToken = stored?.refreshToken ?? platform.getRefreshToken();
    if (!refreshToken) throw new Error('No refresh token available');
    const grant = await platform.refresh(refreshToken);
    if (!grant.accessToken) throw new Error('The renewal returned no access token');
    const nextRefresh = grant.refreshToken ?? refreshToken;
    const expiresAt = expiryFrom(grant.expiresIn);
    await writeStoredSession({ accessToken: grant.accessToken, refreshToken: nextRefresh, expiresAt });
    platform.setTokens(grant.accessToken, nextRefresh);
    for (const listener of renewListeners) listener(expiresAt);
    return grant.accessToken;
  })().finally(() => {
    renewal = null;
  });
  return renewal;
}

/** Hands the credentials to the native side (null clears them). */
export async function handToNative(accessToken: string | null): Promise<void> {
  const d = deployment();
  try {
    await invoke('dictation_set_auth', {
      auth: accessToken ? { backend_url: d.backendUrl, api_key: d.publishableKey, jwt: accessToken } : null,
    });
  } catch (error) {
    console.error('[DictationContext] setAuth failed:', error);
  }
}

let signedIn = false;
let unwire: (() => void) | null = null;

/** Wires the backend client and the native hand-over to the platform tokens. */
export function wireSession(): () => void {
  unwire?.();
  installCloudAuth({
    accessToken: platform.getAccessToken,
    renew: renewToken,
    signedIn: () => signedIn,
  });
  const stop = platform.onTokenChange((token) => {
    if (signedIn || token === null) void handToNative(token);
  });
  unwire = () => {
    stop();
    installCloudAuth(null);
  };
  return unwire;
}

/** The sign-in state tells the session whether a user is signed in. */
export function setSignedIn(flag: boolean): void {
  const changed = flag !== signedIn;
  signedIn = flag;
  if (changed) void handToNative(flag ? platform.getAccessToken() : null);
}

export const isSignedIn = () => signedIn;
