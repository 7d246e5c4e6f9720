// What the settings screens use from the sign-in state, the dictation and
// school-mode state holders and the cloud clients, read through their own
// hooks and clients.
import { useMemo } from 'react';
import { useAuth } from '../../app/auth';
import { cloudApiCall } from '../../app/services';
import { probeHealth } from '../../lib/cloud/cloudClient';
import { getServices } from '../../lib/cloud/hybridServices';
import { useDictation } from '../dictation/DictationContext';
import { useSchoolMode } from '../school-mode/SchoolModeContext';
import { createActionItemsApi } from '../action-items/api';

export interface SettingsUser {
  id: string;
  email: string;
  roleId?: number;
  confirmedAt?: string | null;
}

export interface SettingsAccount {
  user: SettingsUser | null;
  isDeveloper: boolean;
  isLoading: boolean;
  signOut: () => Promise<void>;
  changePassword: (password: string) => Promise<void>;
  openSignIn: () => void;
  syncSettingsToCloud: () => Promise<void>;
}

export function useSettingsAccount(): SettingsAccount {
  const auth = useAuth();
  const { user: signedIn } = auth;
  const user = useMemo<SettingsUser | null>(
    () =>
      signedIn
        ? { id: signedIn.id, email: signedIn.email, roleId: signedIn.roleId, confirmedAt: signedIn.confirmedAt ?? null }
        : null,
    [signedIn],
  );
  return {
    user,
    isDeveloper: auth.isDeveloper,
    isLoading: auth.isLoading,
    signOut: async () => {
      await auth.signOut();
    },
    changePassword: (password) => auth.changePassword(password, password),
    // Signed out, the sign-in dialog is already over every screen.
    openSignIn: () => {},
    syncSettingsToCloud: async () => auth.syncSettingsToCloud(),
  };
}

/** The question-answering system prompt: the cloud's, else the one the core keeps. Each answers the prompt now in force. */
export const systemPromptClient = {
  get: (): Promise<string> => getServices().rag.systemPrompt(),
  save: (prompt: string): Promise<string> => getServices().rag.saveSystemPrompt(prompt),
  reset: (): Promise<string> => getServices().rag.resetSystemPrompt(),
};

const actionItems = createActionItemsApi(cloudApiCall);

/** The daily briefing's mode, kept by the cloud action-item service. */
export const briefingModeClient = {
  get: (): Promise<string | null> => actionItems.getBriefingMode(),
  set: (mode: string): Promise<void> => actionItems.setBriefingMode(mode),
};

/** The cloud health probe, asked afresh. */
export const probeCloudHealth = async (): Promise<{ ok: boolean; version?: string | null }> => ({ ok: await probeHealth(true) });

/** The dictation settings the core keeps. */
export interface DictationSettings {
  hotkey: string;
  mode: 'toggle' | 'push_to_talk';
  language: string;
  mic_device: string | null;
  screen_context_enabled: boolean;
  screen_context_exclusions: string[];
}

/** What the settings page uses of the main window's dictation state. */
export interface DictationState {
  config: { enabled: boolean; available: boolean; onboarding_completed: boolean; settings: DictationSettings } | null;
  loading: boolean;
  updateSettings: (change: Partial<DictationSettings>) => Promise<void>;
  setEnabled: (enabled: boolean) => Promise<void>;
  completeOnboarding: () => Promise<void>;
  /** The onboarding step an overlay asked for, or null. */
  requestedOnboardingStep: number | null;
  clearRequestedOnboardingStep: () => void;
}

/** The main window's dictation state. */
export const useDictationState = (): DictationState => {
  const dictation = useDictation();
  return dictation as unknown as DictationState;
};

/** Whether dictation is visible, or null while its state loads. */
export function useDictationVisible(): boolean | null {
  const { loading, visible } = useDictation();
  return loading ? null : visible;
}

/** The school-mode switch. */
export function useSchoolModeSwitch(): [boolean, (enabled: boolean) => void] {
  const { enabled, setEnabled } = useSchoolMode();
  return [enabled, setEnabled];
}
