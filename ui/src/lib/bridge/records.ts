// Native records (snake_case) turned into the page's own camelCase records,
// with explicit defaults for fields the core may leave out.

type Raw = Record<string, unknown>;

const text = (value: unknown, fallback = ''): string => (typeof value === 'string' ? value : fallback);
const optionalText = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);
const num = (value: unknown, fallback = 0): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;
const optionalNum = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

export interface MeetingListEntry {
  id: string;
  title: string;
  createdAt: string;
  durationSeconds?: number;
  status?: string;
  autoSummaryState?: string;
  transcriptCount: number;
  isPrivate: boolean;
  transcriptionMode?: string;
}

export function toMeetingListEntry(raw: Raw): MeetingListEntry {
  return {
    id: text(raw.id),
    title: text(raw.title),
    createdAt: text(raw.created_at),
    durationSeconds: optionalNum(raw.duration_seconds),
    status: optionalText(raw.status),
    autoSummaryState: optionalText(raw.auto_summary_state),
    transcriptCount: num(raw.transcript_count),
    isPrivate: typeof raw.is_private === 'boolean' ? raw.is_private : true,
    transcriptionMode: optionalText(raw.transcription_mode),
  };
}

export interface TranscriptSegment {
  id: string;
  text: string;
  timestamp: string;
  audioStartTime?: number;
  audioEndTime?: number;
  duration?: number;
  speakerId?: string;
  cleanedText?: string;
  sequenceId?: number;
}

export function toTranscriptSegment(raw: Raw): TranscriptSegment {
  return {
    id: text(raw.id),
    text: text(raw.text),
    timestamp: text(raw.timestamp),
    audioStartTime: optionalNum(raw.audio_start_time),
    audioEndTime: optionalNum(raw.audio_end_time),
    duration: optionalNum(raw.duration),
    speakerId: optionalText(raw.speaker_id),
    cleanedText: optionalText(raw.cleaned_text),
    sequenceId: optionalNum(raw.sequence_id),
  };
}

export interface Folder {
  id: string;
  name: string;
  tag: string;
  position: number;
  color: string;
  createdAt: string;
  updatedAt: string;
  meetingCount: number;
}

export function toFolder(raw: Raw): Folder {
  return {
    id: text(raw.id),
    name: text(raw.name),
    tag: text(raw.tag),
    position: num(raw.position),
    color: text(raw.color),
    createdAt: text(raw.created_at),
    updatedAt: text(raw.updated_at),
    meetingCount: num(raw.meeting_count),
  };
}

export interface DashboardStats {
  totalMeetings: number;
  meetingsThisWeek: number;
  meetingsThisMonth: number;
  totalRecordingHours: number;
  recordingHoursThisWeek: number;
  recordingHoursThisMonth: number;
}

export function toDashboardStats(raw: Raw): DashboardStats {
  return {
    totalMeetings: num(raw.total_meetings),
    meetingsThisWeek: num(raw.meetings_this_week),
    meetingsThisMonth: num(raw.meetings_this_month),
    totalRecordingHours: num(raw.total_recording_hours),
    recordingHoursThisWeek: num(raw.recording_hours_this_week),
    recordingHoursThisMonth: num(raw.recording_hours_this_month),
  };
}
