// The one road by which a meeting's notes are asked for: the meeting page's
// generation and the recording state's hand-over of a freshly saved meeting
// both start the core's job here (the core summarises through the cloud when
// signed in, on this device otherwise) and follow it with the summary watch.
// A request under way is kept per meeting, so that a page opening on that
// meeting joins it instead of asking a second time; a failed one is kept
// until the next request, so that the page shows it.
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { setSummaryHandOff } from '../../app/recording/cloudSeams';
import { errorText } from '../../lib/bridge';
import { parseSpeakerNames, transcriptForCopy } from '../../lib/bridge/speakers';
import {
  getMeeting,
  getMeetingTemplate,
  getModelConfig,
  getUserNotes,
  processTranscript,
  type ModelConfig,
} from '../../lib/commands/meeting';
import { notesToMarkdown, type NoteBlock } from './notepadMarkdown';
import { summaryWatch } from './sharedWatch';

export const CONTEXT_PREFIX = 'meeting_context_';
export const DEFAULT_TEMPLATE = 'standard_meeting';
const NO_TEXT = 'No transcript text available. Please add some text first.';

export interface NotesRequest {
  meetingId: string;
  text: string;
  config: ModelConfig | null;
  customPrompt: string;
  templateId: string;
  userNotesMarkdown: string;
  regeneration: boolean;
  /** The `generated_at` of the notes shown when the request starts (empty when none). */
  baseline: string;
}

const running = new Map<string, Promise<void>>();
const failures = new Map<string, string>();

/** The request under way for a meeting, to be followed instead of asking again. */
export const runningNotesRequest = (meetingId: string): Promise<void> | null => running.get(meetingId) ?? null;

/** The failure of the meeting's last request, until the next one starts. */
export const lastNotesFailure = (meetingId: string): string | null => failures.get(meetingId) ?? null;

/** The transcript as the notes are asked for: one labelled line per segment when speakers are known. */
export const notesTranscriptText = (
  segments: readonly { text: string; speakerId?: string | null }[],
  names: Record<string, string>,
  t: TFunction,
) => transcriptForCopy(segments.map((s) => ({ text: s.text, speakerId: s.speakerId ?? undefined })), names, t);

function track(meetingId: string, label: string, work: () => Promise<void>): Promise<void> {
  failures.delete(meetingId);
  summaryWatch.setStatus(meetingId, label);
  const job = work();
  running.set(meetingId, job);
  job.then(
    () => running.get(meetingId) === job && running.delete(meetingId),
    (error: unknown) => {
      if (running.get(meetingId) !== job) return;
      running.delete(meetingId);
      failures.set(meetingId, errorText(error));
      // Failed before the watch took it (or after it ended): nothing runs any more.
      if (!summaryWatch.isWatching(meetingId)) summaryWatch.setStatus(meetingId, null);
    },
  );
  return job;
}

async function startAndWatch(request: NotesRequest): Promise<void> {
  const { meetingId } = request;
  const label = request.regeneration ? 'regenerating' : 'processing';
  if (!request.text.trim()) throw new Error(NO_TEXT);
  try {
    await processTranscript({
      meetingId,
      text: request.text,
      model: request.config?.provider ?? '',
      modelName: request.config?.model ?? '',
      customPrompt: request.customPrompt,
      templateId: request.templateId,
      userNotesMarkdown: request.userNotesMarkdown,
    });
  } catch (error) {
    // A job already running for the meeting is followed like our own.
    if (!/already in progress/i.test(errorText(error))) throw error;
  }
  await new Promise<void>((resolve, reject) =>
    summaryWatch.start(
      meetingId,
      (result) => {
        if (result.status === 'completed') resolve();
        else if (result.status === 'error' || result.status === 'failed') reject(new Error(result.error ?? ''));
      },
      label,
      request.baseline,
    ),
  );
}

/** Starts the notes of a meeting from what the page holds; settles when the notes are made or have failed. */
export const requestNotes = (request: NotesRequest): Promise<void> =>
  track(request.meetingId, request.regeneration ? 'regenerating' : 'processing', () => startAndWatch(request));

/** What the page would send for a saved meeting, read from the core and the stored context. */
async function savedMeetingRequest(meetingId: string, t: TFunction): Promise<NotesRequest> {
  const [meeting, config, templateId, notes] = await Promise.all([
    getMeeting(meetingId),
    getModelConfig().catch(() => null),
    getMeetingTemplate(meetingId).catch(() => null),
    getUserNotes(meetingId).catch(() => null),
  ]);
  const segments = (meeting.transcripts ?? []).map((s) => ({ text: s.text ?? '', speakerId: s.speaker_id }));
  const blocks = Array.isArray(notes?.content_json) ? (notes.content_json as NoteBlock[]) : null;
  return {
    meetingId,
    text: notesTranscriptText(segments, parseSpeakerNames(meeting.speaker_names ?? null), t),
    config,
    customPrompt: window.localStorage.getItem(CONTEXT_PREFIX + meetingId) ?? '',
    templateId: templateId || DEFAULT_TEMPLATE,
    userNotesMarkdown: blocks ? notesToMarkdown(blocks) : '',
    regeneration: false,
    baseline: '',
  };
}

/** The hand-over of a meeting whose recording has just been saved. */
export const handOverSavedMeeting = (meetingId: string, t: TFunction): Promise<void> =>
  track(meetingId, 'processing', async () => startAndWatch(await savedMeetingRequest(meetingId, t)));

/** Installs the hand-over for the life of the main window, whether or not a meeting page is open. */
export function useSummaryHandOff(): void {
  const { t } = useTranslation();
  const latest = useRef(t);
  latest.current = t;
  useEffect(() => {
    setSummaryHandOff((meetingId) => handOverSavedMeeting(meetingId, latest.current));
    return () => setSummaryHandOff(null);
  }, []);
}
