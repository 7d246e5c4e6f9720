// Recording, transcription and device commands of the native core used by the page.
import { invoke, invokeWithTimeout } from '../bridge';

export interface RecordingStartResult {
  meeting_id: string;
  meeting_title: string;
}

export interface RecordingStatus {
  is_recording: boolean;
  is_paused: boolean;
  meeting_id?: string | null;
}

export interface ExtendedRecordingStatus extends RecordingStatus {
  is_active: boolean;
  recording_duration?: number | null;
  active_duration?: number | null;
  total_pause_duration?: number;
  current_pause_duration?: number | null;
}

export interface TranscriptionStatus {
  is_processing?: boolean;
  chunks_in_queue?: number;
  last_activity_ms?: number;
}

export interface HistorySegment {
  id?: string;
  text: string;
  audio_start_time?: number;
  audio_end_time?: number;
  display_time?: string;
  confidence?: number;
  speaker_id?: string | null;
}

export interface SavedSegment {
  id: string;
  text: string;
  timestamp: string;
  speaker_id: string | null;
  confidence: number;
  audio_start_time: number;
  audio_end_time: number;
  sequence_id: number;
  cleaned_text: string | null;
}

export interface StartRequestArgs {
  micDeviceName: string | null;
  systemDeviceName: string | null;
  meetingName: string;
  isPrivate: boolean;
  folderId: string | null;
}

export interface StreamingConfig {
  url: string;
  api_key: string;
  jwt: string;
  meeting_id: string;
  language: string;
  source_sample_rate: number;
}

export interface PausedState {
  meeting_id: string;
  paused_at: number;
}

export interface AutoPauseSettingsRecord {
  enabled?: boolean;
  timeout_minutes?: number;
  paused_timeout_minutes?: number;
  use_app_heuristic?: boolean;
}

export interface AudioDevice {
  name: string;
  device_type: string;
}

export const STOP_TIMEOUT_MS = 30000;
export const STATE_READ_TIMEOUT_MS = 5000;

export const startRecordingWithDevices = (args: StartRequestArgs) =>
  invoke<RecordingStartResult>('start_recording_with_devices_and_meeting', { ...args });
export const stopRecording = () => invokeWithTimeout<null>('stop_recording', { args: { save_path: '' } }, STOP_TIMEOUT_MS);
export const pauseRecording = () => invoke<null>('pause_recording');
export const resumeRecording = () => invoke<null>('resume_recording');
export const isRecording = () => invoke<boolean>('is_recording');
export const getRecordingState = () => invokeWithTimeout<RecordingStatus>('get_recording_state', {}, STATE_READ_TIMEOUT_MS);
export const getRecordingStateExtended = () => invoke<ExtendedRecordingStatus>('get_recording_state_extended');
export const getTranscriptHistory = () => invoke<HistorySegment[]>('get_transcript_history');
export const getTranscriptionStatus = () => invoke<TranscriptionStatus>('get_transcription_status');
export const getSecondsSinceLastSpeech = () => invoke<number | null>('get_seconds_since_last_speech');
export const setLocalRecording = (active: boolean) => invoke<null>('set_local_recording', { active });
export const setCloudTranscriptionFlag = (active: boolean) => invoke<null>('set_cloud_transcription_flag', { active });
export const startCloudStreaming = (config: StreamingConfig) => invoke<null>('start_cloud_streaming', { config });
export const stopCloudStreaming = () => invoke<null>('stop_cloud_streaming');
export const setMeetingTranscriptionMode = (meetingId: string, mode: 'cloud' | 'local') =>
  invoke<null>('set_meeting_transcription_mode', { meetingId, mode });
export const saveTranscript = (meetingId: string, transcripts: SavedSegment[], finalize = false) =>
  invoke<unknown>('api_save_transcript', finalize ? { meetingId, transcripts, skipSummary: true, finalize: true } : { meetingId, transcripts, skipSummary: true });
export const setPausedState = (pausedState: PausedState | null) => invoke<null>('set_paused_state', { pausedState });
export const getPausedState = () => invoke<PausedState | null>('get_paused_state');
export const getAutoPauseSettings = () => invoke<AutoPauseSettingsRecord>('get_auto_pause_settings');
export const getLanguagePreference = () => invoke<string | null>('get_language_preference');
export const getAudioDevices = () => invoke<AudioDevice[]>('get_audio_devices');
export const stopAudioLevelMonitoring = () => invoke<null>('stop_audio_level_monitoring');
export const getMeetingDetectionSettings = () => invoke<{ os_notification?: boolean } | null>('get_meeting_detection_settings');
export const showNotification = (notification: Record<string, unknown>) => invoke<null>('show_notification', { notification });
