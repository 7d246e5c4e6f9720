// What the settings screens use from the sign-in state and the cloud side,
// which are built separately. Until the sign-in state lands, the signed-in user
// is the one of the stored session in auth.json and the operations that need
// the account platform report that they are unavailable. The sign-in state
// replaces this file with its own hook.
import { useEffect, useState } from 'react';
import { openKnownStore } from '../../lib/storage/storeFiles';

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

const unavailable = () => Promise.reject(new Error('The account service is not available'));

function readUser(stored: unknown): SettingsUser | null {
  if (!stored || typeof stored !== 'object') return null;
  const user = stored as Record<string, unknown>;
  if (typeof user.id !== 'string' && typeof user.id !== 'number') return null;
  const roleId = Number(user.roleId ?? user.role_id);
  return {
    id: String(user.id),
    email: typeof user.email === 'string' ? user.email : '',
    roleId: Number.isFinite(roleId) ? roleId : undefined,
    confirmedAt: (user.confirmedAt ?? user.confirmed_at ?? null) as string | null,
  };
}

export function useSettingsAccount(): SettingsAccount {
  const [user, setUser] = useState<SettingsUser | null>(null);
  const [isLoading, setLoading] = useState(true);
  useEffect(() => {
    let live = true;
    openKnownStore('auth')
      .then((store) => store.get('user'))
      .then(
        (stored) => live && setUser(readUser(stored)),
        () => live && setUser(null),
      )
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, []);
  return {
    user,
    isDeveloper: user?.roleId === 2,
    isLoading,
    signOut: unavailable,
    changePassword: unavailable,
    openSignIn: () => {},
    syncSettingsToCloud: async () => {},
  };
}

/** The question-answering system prompt of the cloud; unavailable until the cloud client lands. */
export const systemPromptClient = {
  get: (): Promise<string> => unavailable(),
  save: (_prompt: string): Promise<string> => unavailable(),
  reset: (): Promise<string> => unavailable(),
};

/** The daily briefing's mode, kept by the cloud action-item service. */
export const briefingModeClient = {
  // No mode is known until the action-item service is reachable.
  get: async (): Promise<string | null> => null,
  set: (_mode: string): Promise<void> => unavailable(),
};

/** The cloud health probe, asked afresh. */
export const probeCloudHealth = (): Promise<{ ok: boolean; version?: string | null }> => unavailable();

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

/** The dictation state; until it lands, nothing is loaded and dictation is not visible. */
export const useDictationState = (): DictationState => ({
  config: null,
  loading: false,
  updateSettings: unavailable,
  setEnabled: unavailable,
  completeOnboarding: unavailable,
  requestedOnboardingStep: null,
  clearRequestedOnboardingStep: () => {},
});

/** Whether dictation is visible, or null while its state loads. */
export function useDictationVisible(): boolean | null {
  const { config, loading } = useDictationState();
  if (loading) return null;
  return Boolean(config?.available);
}

/** The school-mode switch; until the school-mode state lands, kept for this page only. */
export function useSchoolModeSwitch(): [boolean, (enabled: boolean) => void] {
  return useState(false);
}
