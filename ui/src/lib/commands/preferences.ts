// User preferences of the native core that the settings screens read and write.
import { invoke } from '../bridge';

export interface NotificationSettings {
  notification_preferences: { show_recording_started: boolean; show_recording_stopped: boolean } & Record<string, unknown>;
  action_items_due_notifications?: boolean;
  action_items_reminder_time?: string;
  action_items_snooze_minutes?: number;
  [key: string]: unknown;
}

export const getNotificationSettings = () => invoke<NotificationSettings>('get_notification_settings');
export const setNotificationSettings = (settings: NotificationSettings) =>
  invoke<null>('set_notification_settings', { settings });

export const getTranslationLayerEnabled = () => invoke<boolean>('get_translation_layer_enabled');
export const setTranslationLayerEnabled = (enabled: boolean) =>
  invoke<null>('set_translation_layer_enabled', { enabled });
export const getLanguagePreference = () => invoke<string>('get_language_preference');

export const getDatabaseDirectory = () => invoke<string>('get_database_directory');
export const openDatabaseFolder = () => invoke<null>('open_database_folder');

export const getEducationLevels = () => invoke<string | null>('get_education_levels');
export const setEducationLevels = (levels: string) => invoke<null>('set_education_levels', { levels });
export const getCountry = () => invoke<string | null>('get_country');
export const setCountry = (country: string) => invoke<null>('set_country', { country });

export const getUpdateChannel = () => invoke<string>('get_update_channel');
export const setUpdateChannel = (channel: 'rc' | 'stable') => invoke<null>('set_update_channel', { channel });

export interface TelemetrySettings {
  include_debug_events?: boolean;
  [key: string]: unknown;
}
export const telemetryEnable = () => invoke<null>('telemetry_enable');
export const telemetryDisable = () => invoke<null>('telemetry_disable');
export const getTelemetrySettings = () => invoke<TelemetrySettings>('telemetry_get_settings');
export const setTelemetryIncludeDebugEvents = (include: boolean) =>
  invoke<null>('telemetry_set_debug_events', { include });
