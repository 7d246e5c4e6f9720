// The page's analytics client over the native analytics commands. Users are
// known by their opaque id only: no property naming or holding an e-mail
// address is ever sent. Failures are logged and swallowed.
import { invoke } from '../bridge';

const INIT_WAIT_MS = 5000;
const INIT_STEP_MS = 100;
const EMAIL = /[^\s@]+@[^\s@]+\.[^\s@]+/;

export interface DeviceInfo {
  platform: string;
  os_version: string;
  architecture: string;
}

export function deviceInfoOf(userAgent: string): DeviceInfo {
  const agent = userAgent.toLowerCase();
  const platform = agent.includes('mac')
    ? 'macOS'
    : agent.includes('win')
      ? 'Windows'
      : agent.includes('linux')
        ? 'Linux'
        : 'unknown';
  const architecture =
    agent.includes('arm') || agent.includes('aarch64')
      ? 'aarch64'
      : agent.includes('x86_64') || agent.includes('x64')
        ? 'x86_64'
        : agent.includes('x86')
          ? 'x86'
          : 'unknown';
  return { platform, os_version: `${platform} (${userAgent})`, architecture };
}

/** Every value as text; keys naming an e-mail and values holding an address are left out. */
export function cleanProperties(properties: Record<string, unknown> = {}): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(properties)) {
    if (value === undefined || /e-?mail/i.test(key)) continue;
    const text = typeof value === 'string' ? value : JSON.stringify(value);
    if (EMAIL.test(text)) continue;
    out[key] = text;
  }
  return out;
}

let initialized = false;
let pendingInit: Promise<boolean> | null = null;
let device: DeviceInfo | null = null;
let sessionId: string | null = null;
let sessionStart = 0;

export const deviceInfo = () => (device ??= deviceInfoOf(navigator.userAgent));
export const isInitialized = () => initialized;
export const currentSessionId = () => sessionId;

async function guarded<T>(work: () => Promise<T>): Promise<T | undefined> {
  if (!initialized) {
    console.info('Analytics not initialized');
    return undefined;
  }
  try {
    return await work();
  } catch (error) {
    console.warn('[Analytics] call failed:', error);
    return undefined;
  }
}

export const Analytics = {
  init(): Promise<boolean> {
    if (initialized) return Promise.resolve(true);
    pendingInit ??= invoke('init_analytics')
      .then(
        () => (initialized = true),
        (error: unknown) => {
          console.warn('[Analytics] init failed:', error);
          return false;
        },
      )
      .finally(() => {
        pendingInit = null;
      });
    return pendingInit;
  },

  async disable(): Promise<void> {
    try {
      await invoke('disable_analytics');
    } catch (error) {
      console.warn('[Analytics] disable failed:', error);
    }
    initialized = false;
    sessionId = null;
  },

  isEnabled: () => invoke<boolean>('is_analytics_enabled').catch(() => false),

  track: (eventName: string, properties: Record<string, unknown> = {}) =>
    guarded(() => invoke('track_event', { eventName, properties: cleanProperties(properties) })),

  identify: (userId: string, properties: Record<string, unknown> = {}) =>
    guarded(() => invoke('identify_user', { userId, properties: cleanProperties(properties) })),

  async startSession(userId: string): Promise<string | undefined> {
    const id = await guarded(() => invoke<string | null>('start_analytics_session', { userId }));
    if (typeof id === 'string' && id) {
      sessionId = id;
      sessionStart = Date.now();
      return id;
    }
    return undefined;
  },

  async endSession(): Promise<void> {
    const id = sessionId;
    if (!id) return;
    const d = deviceInfo();
    await Analytics.track('session_ended', {
      session_id: id,
      session_duration_seconds: Math.round((Date.now() - sessionStart) / 1000),
      meetings_in_session: 0,
      platform: d.platform,
      os_version: d.os_version,
    });
    sessionId = null;
    await guarded(() => invoke('end_analytics_session'));
  },

  trackDailyActiveUser: () => guarded(() => invoke('track_daily_active_user')),
  trackUserFirstLaunch: () => guarded(() => invoke('track_user_first_launch')),
  trackPageView: (page: string) => Analytics.track(`page_view_${page}`, { page }),
  trackButtonClick: (button: string, location?: string) =>
    Analytics.track(`button_click_${button}`, { button, location }),
  trackError: (errorType: string, errorMessage: string) =>
    Analytics.track('error', { error_type: errorType, error_message: errorMessage }),

  /** Waits up to 5 s for the initialisation, then reports the backend connection. */
  async trackBackendConnection(success: boolean, error?: string): Promise<void> {
    for (let waited = 0; !initialized && waited < INIT_WAIT_MS; waited += INIT_STEP_MS)
      await new Promise((done) => setTimeout(done, INIT_STEP_MS));
    await Analytics.track('backend_connection', { success, error, timestamp: new Date().toISOString() });
  },
};

export function resetAnalyticsForTests(): void {
  initialized = false;
  pendingInit = null;
  device = null;
  sessionId = null;
}
