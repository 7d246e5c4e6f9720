// What the shell's own components read from state holders and clients that
// are built separately. Each line is pointed at the real thing by the change
// that builds it; until then the shell behaves as with nothing to report.
import { useSyncExternalStore } from 'react';
import { Analytics } from '../lib/cloud/analytics';
import { captureCrash, startCrashReports } from '../lib/cloud/crashReports';
import { reportDiagnostics } from '../lib/cloud/diagnostics';
import { isSignedIn } from '../lib/cloud/session';
import { openKnownStore } from '../lib/storage/storeFiles';
import type { RecordingPerf } from './processStats/sampler';
import { useOptionalRecordingState } from './recording/RecordingStateProvider';
import { useSidebarFrameWidth } from './sidebar/SidebarProvider';

/** Analytics event through the page's analytics client. */
export const trackEvent = async (event: string, properties: Record<string, string>): Promise<void> => {
  await Analytics.track(event, properties);
};

/** An error that escaped the shell, for the crash-report client. */
export const reportCrash = (error: unknown, componentStack: string | undefined): void => captureCrash(error, componentStack);

/** Starts the crash-report client of the main window. */
export const startCrashReporting = (): void => {
  void openKnownStore('analytics')
    .then((store) => store.get('analyticsOptedIn'))
    .then((optedIn) => (optedIn === false ? undefined : startCrashReports()))
    .catch((error: unknown) => console.warn('[CrashReports] start failed:', error));
};

/** The last recording's load, for the diagnostics report. */
export const reportRecordingPerf = (perf: RecordingPerf): void => {
  if (isSignedIn() && navigator.onLine) void reportDiagnostics({ last_recording_perf: perf });
};

/** Whether a recording is active (the recording-state holder). */
export const useRecordingActive = (): boolean => {
  // Parts that also render on their own (the sign-in gate) see no recording.
  const recording = useOptionalRecordingState();
  return Boolean(recording && (recording.isRecording || recording.hasActiveRecording));
};

/** Whether the sign-in state reports the device offline. */
const watchNetwork = (changed: () => void) => {
  window.addEventListener('online', changed);
  window.addEventListener('offline', changed);
  return () => {
    window.removeEventListener('online', changed);
    window.removeEventListener('offline', changed);
  };
};
export const useDeviceOffline = (): boolean => useSyncExternalStore(watchNetwork, () => !navigator.onLine);

/** The sidebar's current width in pixels, the main frame's left margin. */
export const useSidebarWidth = (): number | string => useSidebarFrameWidth();

/** A request to the cloud API (path below its base) through the page's cloud client. */
export const cloudApiCall = (_method: string, _path: string, _body?: unknown, _query?: Record<string, string>): Promise<unknown> =>
  Promise.reject(new Error('The cloud service is not available'));

/** Meeting titles by id from the sidebar's meeting list (null: a meeting without title). */
export const useMeetingTitles = (): ReadonlyMap<string, string | null> => NO_TITLES;
const NO_TITLES: ReadonlyMap<string, string | null> = new Map();

/** The signed-in user's cloud credentials (a fresh value on every token renewal), or null when signed out. */
export const useCloudCredentials = (): { backendUrl: string; apiKey: string; accessToken: string } | null => null;
