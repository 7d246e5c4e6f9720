// Recording preferences, meeting detection, automatic stop and transcript
// cleaning settings of the native core.
import { invoke } from '../bridge';

export interface RecordingPreferences {
  save_folder: string;
  auto_save: boolean;
  file_format: string;
  preferred_mic_device?: string | null;
  preferred_system_device?: string | null;
}

export const getRecordingPreferences = () => invoke<RecordingPreferences>('get_recording_preferences');
export const setRecordingPreferences = (preferences: RecordingPreferences) =>
  invoke<null>('set_recording_preferences', { preferences });
export const getDefaultRecordingsFolder = () => invoke<string>('get_default_recordings_folder_path');
export const openRecordingsFolder = () => invoke<null>('open_recordings_folder');

export interface MeetingDetectionSettings {
  enabled?: boolean;
  os_notification?: boolean;
}
export const getMeetingDetectionSettings = () => invoke<MeetingDetectionSettings>('get_meeting_detection_settings');
export const setMeetingDetectionSettings = (settings: MeetingDetectionSettings) =>
  invoke<null>('set_meeting_detection_settings', { settings });

export const getAutoPauseSettings = () => invoke<Record<string, unknown>>('get_auto_pause_settings');
export const setAutoPauseSettings = (settings: Record<string, unknown>) => invoke<null>('set_auto_pause_settings', { settings });

export interface CleaningConfig {
  enabled: boolean;
  model_name: string;
  batch_size: number;
  batch_timeout_seconds: number;
  dictionary: string[];
  context_prompt: string;
}
export const DEFAULT_CLEANING_CONFIG: CleaningConfig = {
  enabled: true,
  model_name: '',
  batch_size: 5,
  batch_timeout_seconds: 15,
  dictionary: [],
  context_prompt: '',
};

export interface AudioDevice {
  name: string;
  device_type: string;
}
export const getAudioDevices = () => invoke<AudioDevice[]>('get_audio_devices');
