// The main window's one dictation state: the native configuration, the
// session phase, the user's cloud credentials handed to the native runtime,
// and the overlays' navigation requests.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { emit, listen } from '../../lib/bridge';
import {
  getDictationConfig,
  setDictationAuth,
  setDictationEnabled,
  setDictationOnboardingCompleted,
  setDictationSettings,
  type DictationSettings,
  type DictationStatus,
} from '../../lib/commands/dictation';
import { useCloudCredentials } from '../../app/services';
import { createStateHolder } from '../../app/stateHolder';

export interface DictationState {
  config: DictationStatus | null;
  loading: boolean;
  phase: string;
  errorKind: string | null;
  visible: boolean;
  requestedOnboardingStep: number | null;
  refreshConfig: () => Promise<void>;
  updateSettings: (change: DictationSettings) => Promise<void>;
  setEnabled: (enabled: boolean) => Promise<void>;
  completeOnboarding: () => Promise<void>;
  clearRequestedOnboardingStep: () => void;
}

const holder = createStateHolder<DictationState>('DictationContext', 'useDictation must be used within a DictationProvider');
export const useDictation = holder.use;

export const DICTATION_SETTINGS_ROUTE = '/settings?tab=dictation';

export function DictationProvider({ children }: { children: ReactNode }) {
  const navigate = useNavigate();
  const credentials = useCloudCredentials();
  const [config, setConfig] = useState<DictationStatus | null>(null);
  const [loading, setLoading] = useState(true);
  const [phase, setPhase] = useState('idle');
  const [errorKind, setErrorKind] = useState<string | null>(null);
  const [requestedOnboardingStep, setRequestedStep] = useState<number | null>(null);

  const refreshConfig = useCallback(async () => {
    try {
      setConfig(await getDictationConfig());
    } catch (error) {
      console.warn('[DictationContext] getConfig failed:', error);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void refreshConfig();
    const subscriptions = [
      listen('dictation-settings-changed', () => void refreshConfig()),
      listen<{ state?: string; error_kind?: string | null }>('dictation-state', ({ payload }) => {
        setPhase(payload?.state ?? 'idle');
        setErrorKind(payload?.error_kind ?? null);
      }),
      listen<{ target?: string; step?: number }>('dictation-navigate', ({ payload }) => {
        switch (payload?.target) {
          case 'settings':
            navigate(DICTATION_SETTINGS_ROUTE);
            break;
          case 'onboarding':
            setRequestedStep(typeof payload.step === 'number' ? payload.step : 0);
            navigate(DICTATION_SETTINGS_ROUTE);
            break;
          case 'dictation':
            navigate('/dictation');
            break;
          default:
            // "signin" and anything else: the main window has only come to the front.
            break;
        }
      }),
    ];
    return () => {
      for (const pending of subscriptions) void pending.then((unlisten) => unlisten()).catch(() => {});
    };
  }, [navigate, refreshConfig]);

  // Every change of the credentials, a renewed token included, reaches the runtime.
  const backendUrl = credentials?.backendUrl;
  const apiKey = credentials?.apiKey;
  const token = credentials?.accessToken;
  useEffect(() => {
    if (!token || !backendUrl || apiKey === undefined) {
      void setDictationAuth(null).catch(() => {});
      return;
    }
    setDictationAuth({ backend_url: backendUrl, api_key: apiKey, jwt: token }).catch((error: unknown) =>
      console.warn('[DictationContext] setAuth failed:', error),
    );
  }, [backendUrl, apiKey, token]);

  const updateSettings = useCallback(
    async (change: DictationSettings) => {
      const base = config?.settings ?? (await getDictationConfig()).settings;
      const merged = { ...base, ...change };
      await setDictationSettings(merged);
      setConfig((current) => (current ? { ...current, settings: merged } : current));
      await emit('dictation-settings-changed', null);
    },
    [config],
  );

  const value = useMemo<DictationState>(
    () => ({
      config,
      loading,
      phase,
      errorKind,
      visible: !!config?.available,
      requestedOnboardingStep,
      refreshConfig,
      updateSettings,
      setEnabled: async (enabled) => {
        await setDictationEnabled(enabled);
        await refreshConfig();
      },
      completeOnboarding: async () => {
        await setDictationOnboardingCompleted(true);
        setConfig((current) => (current ? { ...current, onboarding_completed: true } : current));
      },
      clearRequestedOnboardingStep: () => setRequestedStep(null),
    }),
    [config, loading, phase, errorKind, requestedOnboardingStep, refreshConfig, updateSettings],
  );
  return <holder.Provider value={value}>{children}</holder.Provider>;
}
