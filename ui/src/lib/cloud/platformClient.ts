// The account platform's client: the authentication service and the AI
// service, JSON:API documents, one attempt per call with a 30 s time-out.
// The access and refresh tokens are kept in the page's local storage.
import { deployment } from './deployment';

const TIMEOUT_MS = 30000;
const TOKEN_PREFIX = 'velmaris';

export interface PlatformError {
  code: string;
  message: string;
  status: number;
}

export interface PlatformUser {
  id: string;
  uniqueId: string;
  email: string;
  name?: string;
  username?: string;
  roleId?: number;
  confirmedAt: string | null;
  status: string;
  provider: string;
  uid: string;
}

export interface TokenGrant {
  accessToken?: string;
  refreshToken?: string;
  expiresIn?: number;
}

type Json = Record<string, unknown>;
const asRecord = (value: unknown): Json =>
  value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Json) : {};
const optText = (value: unknown) => (typeof value === 'string' && value !== '' ? value : undefined);

const CODE_BY_STATUS: Record<number, string> = {
  401: 'unauthorized',
  403: 'forbidden',
  404: 'not_found',
  409: 'conflict',
  422: 'validation_error',
  429: 'rate_limit_exceeded',
  503: 'service_unavailable',
};

export function platformErrorOf(status: number, statusText: string, body: unknown): PlatformError {
  const answer = asRecord(body);
  if (Array.isArray(answer.errors) && answer.errors.length > 0) {
    const first = asRecord(answer.errors[0]);
    return {
      code: first.code !== undefined ? String(first.code) : 'validation_error',
      message: optText(first.detail) ?? optText(first.title) ?? 'Request failed',
      status,
    };
  }
  if (answer.success === false) {
    const list = Array.isArray(answer.errors) ? answer.errors : [];
    return { code: 'validation_error', message: list.map(String).join(', '), status };
  }
  return {
    code: optText(answer.error) ?? CODE_BY_STATUS[status] ?? 'internal_error',
    message: optText(answer.message) ?? optText(statusText) ?? 'Request failed',
    status,
  };
}

export const isPlatformError = (error: unknown): error is PlatformError =>
  error !== null && typeof error === 'object' && 'code' in error && 'status' in error && 'message' in error;

export function userOf(document: unknown): PlatformUser {
  const data = asRecord(asRecord(document).data);
  const a = asRecord(data.attributes);
  const email = String(a.email ?? '');
  return {
    id: String(a.id ?? data.id ?? ''),
    uniqueId: String(a.unique_id ?? a.uniqueId ?? ''),
    email,
    name: optText(a.name),
    username: optText(a.username),
    roleId: typeof a.role_id === 'number' ? a.role_id : undefined,
    confirmedAt: optText(a.confirmed_at) ?? null,
    status: optText(a.status) ?? 'active',
    provider: optText(a.provider) ?? 'email',
    uid: optText(a.uid) ?? email,
  };
}

export function grantOf(document: unknown): TokenGrant {
  const meta = asRecord(asRecord(document).meta);
  const inner = asRecord(meta.auth);
  const num = (v: unknown) => (typeof v === 'number' ? v : undefined);
  return {
    accessToken: optText(inner.access_token) ?? optText(meta.access_token) ?? optText(meta.token),
    refreshToken: optText(inner.refresh_token) ?? optText(meta.refresh_token),
    expiresIn: num(inner.expires_in) ?? num(meta.expires_in),
  };
}

// --- token storage -----------------------------------------------------------

type TokenListener = (accessToken: string | null) => void;
const listeners = new Set<TokenListener>();

const keyOf = (suffix: string) => `${TOKEN_PREFIX}_${deployment().publishableKey}${suffix}`;

export const getAccessToken = () => localStorage.getItem(keyOf('_access_token'));
export const getRefreshToken = () => localStorage.getItem(keyOf('_refresh_token'));
export const isAuthenticated = () => getAccessToken() !== null;

export function setTokens(accessToken: string, refreshToken?: string | null): void {
  const changed = getAccessToken() !== accessToken;
  localStorage.setItem(keyOf('_access_token'), accessToken);
  if (refreshToken) localStorage.setItem(keyOf('_refresh_token'), refreshToken);
  if (changed) for (const listener of listeners) listener(accessToken);
}

export function clearSession(): void {
  const had = getAccessToken() !== null;
  localStorage.removeItem(keyOf('_access_token'));
  localStorage.removeItem(keyOf('_refresh_token'));
  if (had) for (const listener of listeners) listener(null);
}

/** Called with each new access token (null once cleared). */
export function onTokenChange(listener: TokenListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// --- requests ----------------------------------------------------------------

export interface CallOptions {
  method?: string;
  body?: unknown;
  params?: Record<string, string>;
}

export async function call(base: 'auth' | 'ai', path: string, options: CallOptions = {}): Promise<unknown> {
  const d = deployment();
  const query = options.params ? `?${new URLSearchParams(options.params).toString()}` : '';
  const headers: Record<string, string> = {
    'Content-Type': 'application/json',
    Accept: 'application/json',
    'x-api-key': d.publishableKey,
  };
  const token = getAccessToken();
  if (token) headers.Authorization = `Bearer ${token}`;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), TIMEOUT_MS);
  let response: Response;
  try {
    response = await fetch(`${base === 'auth' ? d.authUrl : d.aiUrl}${path}${query}`, {
      method: options.method ?? 'GET',
      headers,
      body: options.body === undefined ? undefined : JSON.stringify(options.body),
      signal: controller.signal,
    });
  } catch (error) {
    if (controller.signal.aborted) throw { code: 'timeout', message: 'Request timed out', status: 408 };
    const message = error instanceof Error && error.message ? error.message : 'Network error';
    throw { code: 'network_error', message, status: 0 } satisfies PlatformError;
  } finally {
    clearTimeout(timer);
  }
  const text = await response.text();
  let body: unknown;
  try {
    body = text ? JSON.parse(text) : undefined;
  } catch {
    body = undefined;
  }
  if (!response.ok) throw platformErrorOf(response.status, response.statusText, body);
  return body;
}

// --- authentication calls ----------------------------------------------------

export async function signIn(email: string, password: string) {
  const document = await call('auth', '/auth/sign_in', { method: 'POST', body: { email, password } });
  if (!grantOf(document).accessToken)
    throw { code: 'internal_error', message: 'The sign-in answer carried no access token', status: 200 } satisfies PlatformError;
  return storeGrant(document);
}

export async function signUp(email: string, password: string, confirmation: string) {
  const document = await call('auth', '/auth', {
    method: 'POST',
    body: {
      confirm_success_url: 'velmaris://email-confirmed',
      user: { email, password, password_confirmation: confirmation, uid: email },
    },
  });
  return storeGrant(document);
}

function storeGrant(document: unknown) {
  const user = userOf(document);
  const grant = grantOf(document);
  if (grant.accessToken) setTokens(grant.accessToken, grant.refreshToken);
  return { user, grant };
}

export async function validateToken(): Promise<PlatformUser> {
  return userOf(await call('auth', '/auth/validate_token'));
}

export async function currentUserWithProfile(): Promise<{ user: PlatformUser; payload: unknown }> {
  const document = await call('auth', '/auth/validate_token', {
    params: { include: 'role,user_avatar,user_profile' },
  });
  const attributes = asRecord(asRecord(asRecord(document).data).attributes);
  const profile = asRecord(attributes.user_profile ?? attributes.profile);
  return { user: userOf(document), payload: profile.payload ?? null };
}

export async function writeProfile(uniqueId: string, payload: unknown): Promise<void> {
  await call('auth', `/users/${encodeURIComponent(uniqueId)}/profile`, {
    method: 'PUT',
    body: { profile: { payload } },
  });
}

export async function refresh(refreshToken: string): Promise<TokenGrant> {
  return grantOf(await call('auth', '/auth/refresh', { method: 'POST', body: { refresh_token: refreshToken } }));
}

export const signOut = () => call('auth', '/auth/sign_out', { method: 'DELETE' });

export const resendConfirmation = (email: string) =>
  call('auth', '/users/reconfirm', { method: 'POST', body: { user: { email } } });

export async function requestPasswordOtp(email: string) {
  const document = await call('auth', '/auth/password/otp', { method: 'POST', body: { email } });
  const a = asRecord(asRecord(asRecord(document).data).attributes);
  return { emailHint: String(a.email_hint ?? ''), expiresIn: typeof a.expires_in === 'number' ? a.expires_in : 600 };
}

export async function verifyPasswordOtp(email: string, code: string) {
  return storeGrant(await call('auth', '/auth/password/otp/verify', { method: 'POST', body: { email, code } }));
}

export const setPassword = (password: string, confirmation: string) =>
  call('auth', '/auth/password', { method: 'PUT', body: { password, password_confirmation: confirmation } });

export const registerIdentity = (user: PlatformUser) =>
  call('ai', `/identities/${encodeURIComponent(user.uniqueId)}/register`, {
    method: 'POST',
    body: { user: { email: user.email, name: user.name || user.email } },
  });

export async function listPrompts(): Promise<Json[]> {
  const document = asRecord(
    await call('ai', '/prompts', { params: { search: 'velmaris_', records: '250', status: 'active' } }),
  );
  const data = Array.isArray(document.data) ? document.data : [];
  return data.map((entry) => {
    const record = asRecord(entry);
    return { id: record.id, ...asRecord(record.attributes) };
  });
}
