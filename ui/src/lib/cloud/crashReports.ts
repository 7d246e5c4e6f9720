// The page's own crash reports (Sentry protocol), started only once the user
// has opted in. Events from browser extensions are dropped, the rest are
// limited to 20 per page life and 3 per kind, and a report names the user by
// the opaque id only.
import type { ErrorEvent, EventHint } from '@sentry/browser';
import { RELEASE } from './appInfo';
import { deployment } from './deployment';

const TOTAL_LIMIT = 20;
const PER_KEY_LIMIT = 3;
const KEY_VALUE_CHARS = 120;

type Sentry = typeof import('@sentry/browser');
let sentry: Sentry | null = null;
let starting: Promise<void> | null = null;

export function eventKey(event: ErrorEvent): string {
  const first = event.exception?.values?.[0];
  if (first) return `${first.type ?? ''}:${Array.from(first.value ?? '').slice(0, KEY_VALUE_CHARS).join('')}`;
  return event.message || 'unknown';
}

/** The filter applied to every event before it is sent; a fresh one per page life. */
export function createEventFilter() {
  let total = 0;
  const perKey = new Map<string, number>();
  return (event: ErrorEvent, _hint?: EventHint): ErrorEvent | null => {
    const frames = event.exception?.values?.[0]?.stacktrace?.frames ?? [];
    if (frames.some((frame) => (frame.filename ?? '').includes('extension://'))) return null;
    const key = eventKey(event);
    const seen = perKey.get(key) ?? 0;
    if (total >= TOTAL_LIMIT || seen >= PER_KEY_LIMIT) return null;
    total += 1;
    perKey.set(key, seen + 1);
    if (event.user) event.user = event.user.id ? { id: event.user.id } : undefined;
    return event;
  };
}

export function startCrashReports(): Promise<void> {
  const dsn = deployment().crashDsn;
  if (sentry || !dsn) return Promise.resolve();
  starting ??= import('@sentry/browser').then((module) => {
    module.init({
      dsn,
      tracesSampleRate: 0,
      maxBreadcrumbs: 30,
      environment: 'production',
      release: RELEASE,
      enabled: true,
      ignoreErrors: ['ResizeObserver loop limit exceeded', 'ResizeObserver loop completed with undelivered notifications.'],
      beforeSend: createEventFilter(),
      // Crashes only: no release-health sessions.
      integrations: (defaults) => defaults.filter((integration) => integration.name !== 'BrowserSession'),
    });
    sentry = module;
  });
  return starting.finally(() => {
    starting = null;
  });
}

export async function stopCrashReports(): Promise<void> {
  const module = sentry;
  sentry = null;
  await module?.close();
}

export const crashReportsRunning = () => sentry !== null;

export function captureCrash(error: unknown, componentStack?: string): void {
  sentry?.captureException(error, componentStack ? { contexts: { react: { componentStack } } } : undefined);
}

export function setCrashTag(key: string, value: string): void {
  sentry?.setTag(key, value);
}

export function setCrashContext(name: string, context: Record<string, unknown> | null): void {
  sentry?.setContext(name, context);
}

/** The user of later reports, by opaque id (null: nobody). */
export function setCrashUser(userId: string | null): void {
  sentry?.setUser(userId ? { id: userId } : null);
}
