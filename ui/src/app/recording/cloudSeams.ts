// What the recording session needs of the cloud side: the streaming
// credentials, the summary hand-over and the meeting push. The credentials
// are read from the store files that sign-in writes for the native side; the
// hand-over is installed by the sidebar state, the push by the sign-in state.
import { logFailure } from '../../lib/bridge';
import { openKnownStore } from '../../lib/storage/storeFiles';
import type { StreamingCredentials } from './session';

export async function readStreamingCredentials(): Promise<StreamingCredentials> {
  const [settings, auth] = await Promise.all([openKnownStore('settings'), openKnownStore('auth')]);
  const text = (value: unknown) => (typeof value === 'string' ? value : '');
  const [baseUrl, apiKey, accessToken] = await Promise.all([
    settings.get('velmarisBackendUrl'),
    settings.get('velmarisApiKey'),
    auth.get('accessToken'),
  ]);
  return { baseUrl: text(baseUrl), apiKey: text(apiKey), accessToken: text(accessToken) };
}

type MeetingHandOff = (meetingId: string) => Promise<void>;

let summaryHandOff: MeetingHandOff | null = null;
let meetingPush: MeetingHandOff | null = null;

/** Installed for the life of the main window: the summary request of a saved meeting. */
export function setSummaryHandOff(handOff: MeetingHandOff | null): void {
  summaryHandOff = handOff;
}

/** Installed by the meeting synchronisation: the push of one meeting to the cloud. */
export function setMeetingPush(push: MeetingHandOff | null): void {
  meetingPush = push;
}

export const requestSummary: MeetingHandOff = async (meetingId) => {
  if (summaryHandOff) return summaryHandOff(meetingId);
  logFailure('[RecordingState]', 'No summary service to hand the meeting to', meetingId);
};

export const pushMeeting: MeetingHandOff = async (meetingId) => {
  if (meetingPush) return meetingPush(meetingId);
};
