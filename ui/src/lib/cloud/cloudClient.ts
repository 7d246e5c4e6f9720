// The product backend's client. Every exchange goes through the native
// `cloud_request`; this side builds the address, attaches the token and the
// publishable key, retries transient failures, renews an expired token once
// and turns failures into `CloudApiError`.
import { errorText, invokeWithTimeout } from '../bridge';
import { API_PREFIX, deployment } from './deployment';
import { CloudApiError, detailOf } from './errors';

export { CloudApiError, isCloudApiError } from './errors';

export const DEFAULT_TIMEOUT_MS = 30000;
export const LONG_TIMEOUT_MS = 120000;
const RETRIES = 2;
const HEALTH_CACHE_MS = 30000;
const HEALTH_TIMEOUT_SECS = 5;
// The native call has its own time-out; this only guards against a lost answer.
const BRIDGE_GRACE_MS = 5000;

export interface RequestOptions {
  method?: string;
  body?: unknown;
  params?: Record<string, unknown>;
  timeoutMs?: number;
}

interface NativeAnswer {
  status: number;
  body: string;
}

/** What the client needs from the sign-in state. */
export interface CloudAuth {
  accessToken(): string | null;
  /** A new access token, or a rejection; concurrent callers share one renewal. */
  renew(): Promise<string>;
  signedIn(): boolean;
}

export type TransportMode = 'cloud' | 'local';
export interface Route {
  route: 'cloud' | 'local';
  reason: string;
}

const noAuth: CloudAuth = {
  accessToken: () => null,
  renew: () => Promise.reject(new Error('No refresh token available')),
  signedIn: () => false,
};

let auth: CloudAuth = noAuth;
let sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

export function installCloudAuth(next: CloudAuth | null): void {
  auth = next ?? noAuth;
}

export function encodeParams(params: Record<string, unknown> | undefined): string {
  if (!params) return '';
  const search = new URLSearchParams();
  for (const [key, value] of Object.entries(params)) if (value !== undefined) search.append(key, String(value));
  return search.toString();
}

async function send(url: string, method: string, body: string | null, token: string, timeoutMs: number, apiKey = deployment().publishableKey) {
  return invokeWithTimeout<NativeAnswer>(
    'cloud_request',
    {
      url,
      method,
      body,
      authToken: token,
      apiKey,
      timeoutSecs: Math.max(1, Math.ceil(timeoutMs / 1000)),
    },
    timeoutMs + BRIDGE_GRACE_MS,
  );
}

function parsed(body: string): unknown {
  return body.trim() === '' ? undefined : JSON.parse(body);
}

export async function request<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  const method = (options.method ?? 'GET').toUpperCase();
  const timeoutMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
  const query = encodeParams(options.params);
  const url = `${deployment().backendUrl}${API_PREFIX}${path}${query ? `?${query}` : ''}`;
  let token = auth.accessToken();
  if (!token) throw new CloudApiError(401, 'Unauthorized', 'No access token available');
  const body = options.body === undefined || method === 'GET' ? null : JSON.stringify(options.body);

  let lastError: unknown;
  for (let attempt = 0; attempt <= RETRIES; attempt += 1) {
    if (attempt > 0) await sleep(1000 * 2 ** (attempt - 1));
    let answer: NativeAnswer;
    try {
      answer = await send(url, method, body, token, timeoutMs);
    } catch (error) {
      const text = errorText(error);
      if (/timed out/i.test(text))
        throw new CloudApiError(0, 'Timeout', `Request timed out after ${timeoutMs}ms: ${method} ${path}`);
      lastError = new Error(text);
      continue;
    }
    if (answer.status === 204) return undefined as T;
    if (answer.status >= 200 && answer.status < 300) return parsed(answer.body) as T;
    const failure = new CloudApiError(answer.status, `HTTP ${answer.status}`, detailOf(answer.status, answer.body));
    lastError = failure;
    if (answer.status === 401 && attempt === 0) {
      try {
        token = await auth.renew();
      } catch {
        throw failure;
      }
      continue;
    }
    if (answer.status >= 500) continue;
    throw failure;
  }
  throw lastError;
}

// --- health and transport --------------------------------------------------

let healthy = true;
let lastProbe: number | null = null;
let transportMode: TransportMode = 'cloud';

export async function probeHealth(force = false): Promise<boolean> {
  if (!force && lastProbe !== null && Date.now() - lastProbe < HEALTH_CACHE_MS) return healthy;
  lastProbe = Date.now();
  try {
    const answer = await send(`${deployment().backendUrl}/health`, 'GET', null, '', HEALTH_TIMEOUT_SECS * 1000, '');
    healthy = answer.status >= 200 && answer.status < 300;
  } catch {
    healthy = false;
  }
  return healthy;
}

export const isHealthy = () => healthy;

export function markHealthy(flag: boolean): void {
  healthy = flag;
  lastProbe = Date.now();
}

export function setTransportMode(mode: TransportMode): void {
  if (mode === 'local') {
    console.warn('[Transport] Cloud-only edition — ignoring request to switch to local mode');
    return;
  }
  transportMode = mode;
}

export const getTransportMode = (): TransportMode => transportMode;

export const isCloudUsable = () => auth.signedIn() && navigator.onLine;

// --- route record for diagnostics -----------------------------------------

export const routing = {
  privateToggle: false,
  lastTranscription: null as Route | null,
  lastSummary: null as Route | null,
  cloudFallbacks: { transcription: 0, summary: 0 },
};

export function routingSnapshot() {
  return {
    private_toggle: routing.privateToggle,
    last_transcription: routing.lastTranscription,
    last_summary: routing.lastSummary,
    cloud_fallbacks: { ...routing.cloudFallbacks },
  };
}

/** Test hooks: a fresh client state and a controllable pause. */
export function resetCloudClientForTests(pause?: (ms: number) => Promise<void>): void {
  healthy = true;
  lastProbe = null;
  transportMode = 'cloud';
  auth = noAuth;
  sleep = pause ?? ((ms: number) => new Promise<void>((done) => setTimeout(done, ms)));
}
