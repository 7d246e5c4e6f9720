// The native dictation commands the main window uses.
import { invoke } from '../bridge';

export interface DictationSettings {
  [key: string]: unknown;
}

export interface DictationStatus {
  enabled: boolean;
  available: boolean;
  settings: DictationSettings;
  widget_position?: { x: number; y: number } | null;
  onboarding_completed: boolean;
}

export interface DictationAuth {
  backend_url: string;
  api_key: string;
  jwt: string;
}

export const getDictationConfig = () => invoke<DictationStatus>('dictation_get_config');
export const setDictationSettings = (settings: DictationSettings) => invoke<null>('dictation_set_settings', { settings });
export const setDictationEnabled = (enabled: boolean) => invoke<null>('dictation_set_enabled', { enabled });
export const setDictationOnboardingCompleted = (completed: boolean) => invoke<null>('dictation_set_onboarding_completed', { completed });
/** Null clears the credentials and closes the warm connection. */
export const setDictationAuth = (auth: DictationAuth | null) => invoke<null>('dictation_set_auth', { auth });
