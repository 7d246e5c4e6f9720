// The one summary watch of the main window. It outlives the meeting page so
// that a generation keeps being followed while the user moves between pages;
// the sidebar state may plug in the page statuses and the current meeting.
import { useEffect, useSyncExternalStore } from 'react';
import { toast } from 'sonner';
import { emit, logFailure } from '../../lib/bridge';
import { subscribe } from '../../lib/bridge/subscription';
import { CloudRagShortcut } from '../../lib/cloud/hybridRag';
import { getSummary } from '../../lib/commands/meeting';
import { SummaryWatch } from './summaryWatch';

export interface WatchHooks {
  setMeetingStatus: (meetingId: string, status: string | null) => void;
  currentMeetingId: () => string | null;
  refetchMeetings: () => void;
  navigate: (path: string) => void;
  indexMeeting: (meetingId: string) => Promise<void>;
  t: (key: string) => string;
}

const hooks: WatchHooks = {
  setMeetingStatus: () => {},
  currentMeetingId: () => null,
  refetchMeetings: () => {},
  navigate: (path) => window.history.pushState({}, '', path),
  indexMeeting: (meetingId) => CloudRagShortcut.indexMeeting(meetingId),
  t: (key) => key,
};

/** Lets the state holders supply what the watch reports to. */
export function configureSummaryWatch(overrides: Partial<WatchHooks>): void {
  Object.assign(hooks, overrides);
}

export const summaryWatch = new SummaryWatch({
  readSummary: (meetingId) => getSummary(meetingId),
  setMeetingStatus: (id, status) => hooks.setMeetingStatus(id, status),
  currentMeetingId: () => hooks.currentMeetingId(),
  onCompleted: (meetingId) => {
    toast.success(hooks.t('summary.notesReady'), {
      description: hooks.t('summary.notesReadyDescription'),
      duration: 5000,
      action: { label: hooks.t('summary.view'), onClick: () => hooks.navigate(`/meeting-details?id=${meetingId}`) },
    });
    hooks.refetchMeetings();
    emit('summary-generation-complete', { meeting_id: meetingId }).catch(() => {});
    hooks.indexMeeting(meetingId).catch((error) => logFailure('[SummaryWatch]', 'Failed to index meeting', error));
  },
});

/** Registers finished recordings 500 ms after their finalisation; for the life of the main window. */
export function useFinalizationWatch(): void {
  useEffect(
    () =>
      subscribe<{ meeting_id?: string; success?: boolean }>('finalization-complete', ({ payload }) => {
        const id = payload?.meeting_id;
        if (!payload?.success || !id) return;
        // A meeting already followed (its notes were asked for) keeps its requester's callback.
        setTimeout(() => {
          if (!summaryWatch.isWatching(id)) summaryWatch.start(id, (r) => console.info('[SummaryWatch]', id, r.status));
        }, 500);
      }),
    [],
  );
}

/** Re-renders on every change of the watch's maps. */
export function useWatchVersion(): number {
  return useSyncExternalStore(
    (listener) => summaryWatch.subscribe(listener),
    () => version(),
  );
}

let counter = 0;
summaryWatch.subscribe(() => {
  counter += 1;
});
const version = () => counter;
