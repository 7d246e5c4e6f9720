// What the shell's own components and the screens read from state holders
// and clients that are built separately, in one place.
import { useMemo, useSyncExternalStore } from 'react';
import { Analytics } from '../lib/cloud/analytics';
import { request } from '../lib/cloud/cloudClient';
import { captureCrash, startCrashReports } from '../lib/cloud/crashReports';
import { deployment } from '../lib/cloud/deployment';
import { reportDiagnostics } from '../lib/cloud/diagnostics';
import { getAccessToken, onTokenChange } from '../lib/cloud/platformClient';
import { isSignedIn } from '../lib/cloud/session';
import { openKnownStore } from '../lib/storage/storeFiles';
import { AuthHolder } from './auth/authState';
import type { RecordingPerf } from './processStats/sampler';
import { useOptionalRecordingState } from './recording/RecordingStateProvider';
import { useOptionalSidebar, useSidebarFrameWidth } from './sidebar/SidebarProvider';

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
export const cloudApiCall = (method: string, path: string, body?: unknown, query?: Record<string, string>): Promise<unknown> =>
  request(path, { method, body, params: query });

/** Meeting titles by id from the sidebar's meeting list (null: a meeting without title). */
export const useMeetingTitles = (): ReadonlyMap<string, string | null> => {
  const meetings = useOptionalSidebar()?.meetings;
  return useMemo(
    () => (meetings ? new Map(meetings.map((meeting) => [meeting.id, meeting.title || null])) : NO_TITLES),
    [meetings],
  );
};
const NO_TITLES: ReadonlyMap<string, string | null> = new Map();

const watchToken = (changed: () => void) => onTokenChange(() => changed());

/** The signed-in user's cloud credentials (a fresh value on every token renewal), or null when signed out. */
export const useCloudCredentials = (): { backendUrl: string; apiKey: string; accessToken: string } | null => {
  const signedIn = Boolean(AuthHolder.useOptional()?.isAuthenticated);
  const accessToken = useSyncExternalStore(watchToken, getAccessToken);
  return useMemo(() => {
    if (!signedIn || !accessToken) return null;
    const { backendUrl, publishableKey } = deployment();
    return { backendUrl, apiKey: publishableKey, accessToken };
  }, [signedIn, accessToken]);
};
