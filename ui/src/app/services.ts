// What the shell's own components read from state holders and clients that
// are built separately. Each line is pointed at the real thing by the change
// that builds it; until then the shell behaves as with nothing to report.
import type { RecordingPerf } from './processStats/sampler';

/** Analytics event through the page's analytics client. */
export const trackEvent = async (_event: string, _properties: Record<string, string>): Promise<void> => {};

/** An error that escaped the shell, for the crash-report client. */
export const reportCrash = (_error: unknown, _componentStack: string | undefined): void => {};

/** Starts the crash-report client of the main window. */
export const startCrashReporting = (): void => {};

/** The last recording's load, for the diagnostics report. */
export const reportRecordingPerf = (_perf: RecordingPerf): void => {};

/** Whether a recording is active (the recording-state holder). */
export const useRecordingActive = (): boolean => false;

/** Whether the sign-in state reports the device offline. */
export const useDeviceOffline = (): boolean => false;

/** The sidebar's current width in pixels, the main frame's left margin. */
export const useSidebarWidth = (): number => 0;

/** A request to the cloud API (path below its base) through the page's cloud client. */
export const cloudApiCall = (_method: string, _path: string, _body?: unknown, _query?: Record<string, string>): Promise<unknown> =>
  Promise.reject(new Error('The cloud service is not available'));

/** Meeting titles by id from the sidebar's meeting list (null: a meeting without title). */
export const useMeetingTitles = (): ReadonlyMap<string, string | null> => NO_TITLES;
const NO_TITLES: ReadonlyMap<string, string | null> = new Map();

/** The signed-in user's cloud credentials (a fresh value on every token renewal), or null when signed out. */
export const useCloudCredentials = (): { backendUrl: string; apiKey: string; accessToken: string } | null => null;
