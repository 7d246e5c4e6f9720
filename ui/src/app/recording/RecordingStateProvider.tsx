// The recording state of the main window, mounted once for its life, and the
// hook every screen reads it through.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { logFailure } from '../../lib/bridge';
import { openKnownStore } from '../../lib/storage/storeFiles';
import { useDeviceOffline } from '../services';
import { createStateHolder } from '../stateHolder';
import { pushMeeting, readStreamingCredentials, requestSummary } from './cloudSeams';
import type { Durations } from './durationStore';
import {
  RecordingSession,
  type AutoPauseBannerState,
  type MeetingStatus,
  type RecordingState,
  type StartRequest,
} from './session';

export interface RecordingStateValue extends RecordingState {
  canStartRecording: boolean;
  hasActiveRecording: boolean;
  isPrivate: boolean;
  forceCloudMode: boolean;
  autoPauseState: AutoPauseBannerState;
  session: RecordingSession;
  startRecording: (request?: StartRequest) => Promise<void>;
  stopRecording: () => Promise<void>;
  pauseRecording: () => Promise<void>;
  resumeRecording: () => Promise<void>;
  setMeetingStatus: (meetingId: string, status: MeetingStatus | 'idle') => void;
  setIsPrivate: (value: boolean) => void;
  setForceCloudMode: (value: boolean) => void;
  handleAutoPauseKeepRecording: () => Promise<void>;
  handleAutoPauseStopNow: () => Promise<void>;
}

const holder = createStateHolder<RecordingStateValue>(
  'RecordingStateContext',
  'useRecordingState must be used within a RecordingStateProvider',
);

export const useRecordingState = holder.use;
export const useOptionalRecordingState = holder.useOptional;

/** The duration figures, re-rendering only when one of them changes. */
export function useRecordingDurations(): Durations {
  const { session } = useRecordingState();
  return useSyncExternalStore(session.durations.subscribe, session.durations.get);
}

export function RecordingStateProvider({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const offline = useDeviceOffline();
  const latest = useRef({ t, offline });
  latest.current = { t, offline };
  const [session] = useState(
    () =>
      new RecordingSession({
        t: (key) => latest.current.t(key),
        isOnline: () => !latest.current.offline,
        credentials: readStreamingCredentials,
        requestSummary,
        pushMeeting,
      }),
  );
  useEffect(() => session.mount(), [session]);
  useEffect(() => {
    openKnownStore('settings')
      .then(async (store) => {
        session.setForceCloudMode((await store.get('forceCloudMode')) === true);
        await store.delete('isPrivate');
      })
      .catch((error: unknown) => logFailure('[RecordingState]', 'Failed to read the settings store', error));
  }, [session]);

  const snapshot = useSyncExternalStore(session.subscribe, () => session.getState());
  const banner = useSyncExternalStore(session.subscribe, () => session.getBanner());
  const isPrivate = useSyncExternalStore(session.subscribe, () => session.getIsPrivate());
  const forceCloudMode = useSyncExternalStore(session.subscribe, () => session.getForceCloudMode());

  const value = useMemo<RecordingStateValue>(
    () => ({
      ...snapshot,
      canStartRecording: !snapshot.activeRecordingMeetingId && !snapshot.isStarting,
      hasActiveRecording: Boolean(snapshot.activeRecordingMeetingId),
      isPrivate,
      forceCloudMode,
      autoPauseState: banner,
      session,
      startRecording: session.startRecording,
      stopRecording: session.stopRecording,
      pauseRecording: session.pauseRecording,
      resumeRecording: session.resumeRecording,
      setMeetingStatus: session.setMeetingStatus,
      setIsPrivate: session.setIsPrivate,
      setForceCloudMode: session.setForceCloudMode,
      handleAutoPauseKeepRecording: session.handleAutoPauseKeepRecording,
      handleAutoPauseStopNow: session.handleAutoPauseStopNow,
    }),
    [snapshot, banner, isPrivate, forceCloudMode, session],
  );
  return <holder.Provider value={value}>{children}</holder.Provider>;
}
