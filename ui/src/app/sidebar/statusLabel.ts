// The status label of a meeting row: the page's status, else "interrupted"
// for a meeting whose stored recording never finished.
import type { MeetingStatus } from '../recording/session';

const LABELS: Record<string, string> = {
  recording: 'meetingStatus.recording',
  paused: 'meetingStatus.paused',
  processing: 'meetingStatus.processing',
  generating_summary: 'meetingStatus.generating',
  ready: 'meetingStatus.ready',
  interrupted: 'meetingStatus.incomplete',
  error: 'meetingStatus.error',
};

export function statusLabelKey(pageStatus: MeetingStatus | undefined, storedStatus: string | null): string | null {
  const status = pageStatus ?? (storedStatus === 'recording' || storedStatus === 'interrupted' ? 'interrupted' : undefined);
  return status ? (LABELS[status] ?? null) : null;
}
