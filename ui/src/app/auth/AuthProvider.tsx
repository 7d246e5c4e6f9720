// The sign-in state holder: restores the stored session at start, signs in,
// up and out, renews the token silently before it expires, and starts the
// background synchronisation after each sign-in. Sign-out keeps every meeting
// the cloud is not known to hold, and asks first while offline.
import * as AlertDialog from '@radix-ui/react-alert-dialog';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { invoke } from '../../lib/bridge';
import { Analytics } from '../../lib/cloud/analytics';
import { probeHealth, setTransportMode } from '../../lib/cloud/cloudClient';
import { setCrashUser } from '../../lib/cloud/crashReports';
import { deployment } from '../../lib/cloud/deployment';
import { reportDiagnostics } from '../../lib/cloud/diagnostics';
import { HybridMeetingService, setPushRetry, setServiceTranslator } from '../../lib/cloud/hybridMeetings';
import {
  forgetSyncState,
  meetingsToKeep,
  pullMeetings,
  pushAllMeetings,
  pushLocalFolders,
  pushMeeting,
  retryPushOnce,
} from '../../lib/cloud/meetingSync';
import * as platform from '../../lib/cloud/platformClient';
import type { PlatformUser, TokenGrant } from '../../lib/cloud/platformClient';
import { syncPrompts } from '../../lib/cloud/promptSync';
import {
  cancelScheduledSchoolPush,
  clearLocalSchoolData,
  pullSchool,
  pushAllSchoolIfNeverPushed,
  resetSchoolCursors,
} from '../../lib/cloud/schoolSync';
import {
  clearStoredSession,
  expiryFrom,
  isSignedIn,
  onRenewed,
  readStoredSession,
  renewToken,
  setSignedIn,
  wireSession,
  writeStoredSession,
} from '../../lib/cloud/session';
import { cancelPush, pullSettings, pushNow, schedulePush } from '../../lib/cloud/settingsSync';
import { takeAuthModalLanguagePick } from '../../lib/storage/localKeys';
import { openKnownStore } from '../../lib/storage/storeFiles';
import { changeInterfaceLanguage } from '../../i18n/i18n';
import { setMeetingPush } from '../recording/cloudSeams';
import { AuthHolder, MIN_PASSWORD_LENGTH, type AuthState } from './authState';

const RENEW_BEFORE_MS = 300000;
const HEALTH_EVERY_MS = 30000;
const AUTH_METHOD = 'platform';

/** A request that never reached the account platform (no answer, or none in time). */
const isUnreachable = (error: unknown) => platform.isPlatformError(error) && (error.status === 0 || error.code === 'timeout');

const background = (label: string, work: () => Promise<unknown>) => {
  void work().catch((error: unknown) => console.error(label, error));
};

async function registerWithAiService(user: PlatformUser): Promise<void> {
  for (let attempt = 0; attempt < 2; attempt += 1) {
    try {
      await platform.registerIdentity(user);
      return;
    } catch (error) {
      const status = platform.isPlatformError(error) ? error.status : 0;
      if (status === 409 || status === 422) return;
      if (attempt === 0 && (status === 0 || status >= 500)) continue;
      const message = platform.isPlatformError(error) ? error.message : String(error);
      console.error(
        `[AuthContext] Identity registration failed (${status || 'network'}): ${message}; cloud features that need a registered identity will not work for this user`,
      );
      void invoke('telemetry_track_error', {
        errorType: 'block_user_registration_failed',
        message,
        component: 'AuthContext',
        errorCode: String(status || 'network'),
        context: {},
      }).catch(() => undefined);
      return;
    }
  }
}

async function persistBackendForNative(): Promise<void> {
  try {
    const store = await openKnownStore('settings');
    const d = deployment();
    await store.set('velmarisBackendUrl', d.backendUrl);
    await store.set('velmarisApiKey', d.publishableKey);
  } catch (error) {
    console.error('[Auth] Failed to persist backend URL:', error);
  }
}

function trackFailure(event: string, error: unknown): void {
  const e = (error ?? {}) as { code?: unknown; message?: unknown };
  void Analytics.track(event, {
    error_type: e.code !== undefined ? String(e.code) : 'unknown',
    error_message: typeof e.message === 'string' ? e.message : '',
  });
}

function checkNewPassword(password: string, confirmation: string, t: (key: string) => string): void {
  if (password !== confirmation) throw new Error(t('auth.passwordsDoNotMatch'));
  if (password.length < MIN_PASSWORD_LENGTH) throw new Error(t('auth.passwordTooShort'));
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const { t, i18n } = useTranslation();
  const [user, setUser] = useState<PlatformUser | null>(null);
  const [isLoading, setLoading] = useState(true);
  const [pendingReauth, setPendingReauth] = useState(false);
  const [isOffline, setOffline] = useState(() => !navigator.onLine);
  const [confirmOffline, setConfirmOffline] = useState<((ok: boolean) => void) | null>(null);
  const userRef = useRef<PlatformUser | null>(null);
  const pendingRef = useRef(false);
  const renewTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const restoring = useRef(false);
  const diagnosticsSent = useRef(false);

  useEffect(() => {
    userRef.current = user;
    pendingRef.current = pendingReauth;
  }, [user, pendingReauth]);

  const cancelRenewal = useCallback(() => {
    if (renewTimer.current) clearTimeout(renewTimer.current);
    renewTimer.current = null;
  }, []);

  const scheduleRenewal = useCallback(
    (expiresAt: number) => {
      cancelRenewal();
      const run = async () => {
        renewTimer.current = null;
        if (!navigator.onLine) {
          console.info('[Auth] Offline — skipping silent refresh');
          return;
        }
        try {
          await renewToken();
        } catch (error) {
          console.warn('[Auth] Silent token renewal failed:', error);
          setPendingReauth(true);
        }
      };
      const delay = expiresAt - RENEW_BEFORE_MS - Date.now();
      if (delay <= 0) void run();
      else renewTimer.current = setTimeout(() => void run(), Math.min(delay, 2 ** 31 - 1));
    },
    [cancelRenewal],
  );

  const becomeUser = useCallback((next: PlatformUser) => {
    setUser(next);
    userRef.current = next;
    setPendingReauth(false);
    setSignedIn(true);
    setCrashUser(next.id);
    void Analytics.identify(next.id, { auth_method: AUTH_METHOD, authenticated_at: new Date().toISOString() });
  }, []);

  const sendDiagnosticsOnce = useCallback(() => {
    if (diagnosticsSent.current || !navigator.onLine) return;
    diagnosticsSent.current = true;
    void reportDiagnostics();
  }, []);

  const afterRestore = useCallback(
    (restored: PlatformUser, full: boolean) => {
      void persistBackendForNative();
      background('[AuthContext] Cloud settings sync failed on restore:', async () => {
        const pulled = await pullSettings(restored.uniqueId);
        const picked = takeAuthModalLanguagePick();
        if (picked) {
          await changeInterfaceLanguage(i18n, picked, 'continue');
          await pushNow(restored.uniqueId);
        } else if (pulled.empty && (await invoke<string | null>('get_language_preference').catch(() => null))) {
          await pushNow(restored.uniqueId);
        }
      });
      if (!full) return;
      background('[AuthContext] Prompt sync failed:', syncPrompts);
      background('[AuthContext] Local folder push failed:', pushLocalFolders);
      background('[AuthContext] Cloud meeting pull failed:', pullMeetings);
      background('[AuthContext] Cloud school pull failed:', pullSchool);
      sendDiagnosticsOnce();
    },
    [i18n, sendDiagnosticsOnce],
  );

  const forgetSession = useCallback(async () => {
    cancelRenewal();
    await clearStoredSession().catch((error: unknown) => console.error('[Auth] Clearing the stored session failed:', error));
    platform.clearSession();
    setUser(null);
    setSignedIn(false);
  }, [cancelRenewal]);

  const restore = useCallback(async () => {
    if (restoring.current) return;
    restoring.current = true;
    try {
      let stored;
      try {
        stored = await readStoredSession();
      } catch (error) {
        console.error('Failed to load stored auth:', error);
        return;
      }
      if (!stored.accessToken || !stored.user) return;
      platform.setTokens(stored.accessToken, stored.refreshToken);
      const storedUser = stored.user;
      const storedExpiry = stored.expiresAt;
      // Offline, or the platform out of reach: the stored session stands until it can be checked.
      const restoreOffline = () => {
        if (!storedExpiry || storedExpiry <= Date.now()) setPendingReauth(true);
        else {
          becomeUser(storedUser);
          scheduleRenewal(storedExpiry);
        }
      };
      if (!navigator.onLine) {
        restoreOffline();
        return;
      }
      let unreachable = false;
      const valid = await platform.validateToken().catch((error: unknown) => {
        unreachable = isUnreachable(error);
        return null;
      });
      if (unreachable) {
        console.warn('[Auth] The account service is out of reach; keeping the stored session');
        restoreOffline();
        return;
      }
      if (valid) {
        scheduleRenewal(stored.expiresAt ?? expiryFrom(undefined));
        await registerWithAiService(valid);
        becomeUser(valid);
        afterRestore(valid, true);
        return;
      }
      try {
        await renewToken();
      } catch (error) {
        if (isUnreachable(error)) {
          console.warn('[Auth] The account service is out of reach; keeping the stored session');
          restoreOffline();
          return;
        }
        console.warn('[Auth] The stored session could not be renewed:', error);
        await forgetSession();
        return;
      }
      const refreshed = await platform.validateToken().catch(() => null);
      if (refreshed) {
        await writeStoredSession({ user: refreshed });
        await registerWithAiService(refreshed);
        becomeUser(refreshed);
        afterRestore(refreshed, true);
      } else {
        becomeUser(stored.user);
        afterRestore(stored.user, false);
      }
    } finally {
      restoring.current = false;
      setLoading(false);
    }
  }, [afterRestore, becomeUser, forgetSession, scheduleRenewal]);

  const restoreRef = useRef(restore);
  restoreRef.current = restore;

  // Wiring, the start-up restore and the network watch: once.
  useEffect(() => {
    const unwire = wireSession();
    setPushRetry(retryPushOnce);
    // A recording saved while signed in goes up to the cloud copy.
    setMeetingPush(async (meetingId) => {
      if (isSignedIn()) await pushMeeting(meetingId);
    });
    const stopRenewed = onRenewed((expiresAt) => {
      setPendingReauth(false);
      scheduleRenewal(expiresAt);
    });
    const goneOffline = () => setOffline(true);
    const backOnline = () => {
      setOffline(false);
      if (userRef.current || pendingRef.current) void restoreRef.current();
    };
    window.addEventListener('offline', goneOffline);
    window.addEventListener('online', backOnline);
    void restoreRef.current();
    return () => {
      unwire();
      setMeetingPush(null);
      stopRenewed();
      cancelRenewal();
      window.removeEventListener('offline', goneOffline);
      window.removeEventListener('online', backOnline);
    };
  }, [cancelRenewal, scheduleRenewal]);

  useEffect(() => setServiceTranslator((key) => t(key)), [t]);

  // Health probe while signed in and online.
  useEffect(() => {
    if (!user || isOffline) {
      if (!isLoading) setTransportMode('local');
      return;
    }
    const probe = () => void probeHealth().then((ok) => setTransportMode(ok ? 'cloud' : 'local'));
    probe();
    const timer = setInterval(probe, HEALTH_EVERY_MS);
    return () => clearInterval(timer);
  }, [user, isOffline, isLoading]);

  const establish = useCallback(
    async (next: PlatformUser, grant: TokenGrant, kind: 'signin' | 'signup') => {
      const accessToken = grant.accessToken ?? platform.getAccessToken();
      const expiresAt = expiryFrom(grant.expiresIn);
      await writeStoredSession({
        accessToken,
        refreshToken: grant.refreshToken ?? platform.getRefreshToken(),
        user: next,
        expiresAt,
      });
      scheduleRenewal(expiresAt);
      await registerWithAiService(next);
      becomeUser(next);
      void Analytics.track(`auth_${kind}_success`, { auth_method: AUTH_METHOD });
      await persistBackendForNative();
      background('[AuthContext] Prompt sync failed:', syncPrompts);
      background('[AuthContext] Local folder push failed:', pushLocalFolders);
      background('[AuthContext] Cloud meeting pull failed:', pullMeetings);
      background('[AuthContext] Cloud school pull failed:', pullSchool);
      background('[AuthContext] Initial school push failed:', pushAllSchoolIfNeverPushed);
      sendDiagnosticsOnce();
      toast.success(t(kind === 'signin' ? 'auth.signedIn' : 'auth.accountCreated'));
    },
    [becomeUser, scheduleRenewal, sendDiagnosticsOnce, t],
  );

  const askOfflineSignOut = useCallback(
    () => new Promise<boolean>((resolve) => setConfirmOffline(() => resolve)),
    [],
  );

  const answerOffline = (ok: boolean) => {
    confirmOffline?.(ok);
    setConfirmOffline(null);
  };

  const state = useMemo<AuthState>(() => {
    const step = async (label: string, work: () => Promise<unknown>) => {
      try {
        await work();
      } catch (error) {
        console.error(`[AuthContext] Sign-out step failed (${label}):`, error);
      }
    };
    return {
      user,
      isAuthenticated: user !== null,
      isLoading,
      pendingReauth,
      isOffline,
      isDeveloper: user?.roleId === 2,

      async signUp(email, password, confirmation) {
        checkNewPassword(password, confirmation, t);
        void Analytics.track('auth_signup_started');
        try {
          const { user: created, grant } = await platform.signUp(email, password, confirmation);
          if (grant.accessToken && created.confirmedAt) {
            await establish(created, grant, 'signup');
            return { confirmationRequired: false };
          }
          platform.clearSession();
          void Analytics.track('auth_signup_confirmation_required');
          return { confirmationRequired: true };
        } catch (error) {
          trackFailure('auth_signup_failed', error);
          throw error;
        }
      },

      async signIn(email, password) {
        void Analytics.track('auth_signin_started');
        try {
          const { user: signedIn, grant } = await platform.signIn(email, password);
          await establish(signedIn, grant, 'signin');
        } catch (error) {
          trackFailure('auth_signin_failed', error);
          throw error;
        }
      },

      async signOut() {
        if (!navigator.onLine && !(await askOfflineSignOut())) return false;
        try {
          const online = navigator.onLine;
          void Analytics.track('auth_signout', { user_id: user?.id ?? '' });
          if (online) {
            await step('meeting push', pushAllMeetings);
            await step('school push', pushAllSchoolIfNeverPushed);
            await step('platform sign-out', platform.signOut);
          }
          cancelRenewal();
          cancelPush();
          const keep = await meetingsToKeep();
          platform.clearSession();
          await step('stored session', clearStoredSession);
          cancelScheduledSchoolPush();
          await step('local data', () => clearLocalSchoolData(keep));
          forgetSyncState();
          await step('school cursors', resetSchoolCursors);
          setUser(null);
          setSignedIn(false);
          setCrashUser(null);
          diagnosticsSent.current = false;
          toast.success(t('auth.signedOut'));
          return true;
        } catch (error) {
          toast.error(t('auth.signOutFailed'));
          throw error;
        }
      },

      async resendConfirmation(email) {
        try {
          await platform.resendConfirmation(email);
          toast.success(t('auth.confirmationSent'));
          void Analytics.track('auth_resend_confirmation');
        } catch (error) {
          void Analytics.track('auth_resend_confirmation_failed');
          throw error;
        }
      },

      async requestPasswordOtp(email) {
        const answer = await platform.requestPasswordOtp(email);
        toast.success(t('auth.codeSent'));
        void Analytics.track('auth_password_otp_requested');
        return answer;
      },

      async verifyPasswordOtp(email, code) {
        await platform.verifyPasswordOtp(email, code);
        void Analytics.track('auth_password_otp_verified');
      },

      async resetPasswordWithOtp(password, confirmation) {
        checkNewPassword(password, confirmation, t);
        await platform.setPassword(password, confirmation);
        platform.clearSession();
        toast.success(t('auth.passwordReset'));
        void Analytics.track('auth_password_reset_success');
      },

      async changePassword(password, confirmation) {
        checkNewPassword(password, confirmation, t);
        try {
          await platform.setPassword(password, confirmation);
          toast.success(t('auth.passwordChanged'));
          void Analytics.track('auth_password_changed');
        } catch (error) {
          void Analytics.track('auth_password_change_failed');
          throw error;
        }
      },

      clearPendingReauth: () => setPendingReauth(false),

      syncSettingsToCloud() {
        if (user) schedulePush(user.uniqueId);
      },
    };
  }, [askOfflineSignOut, cancelRenewal, establish, isLoading, isOffline, pendingReauth, t, user]);

  // Browser tests against the test host drive the sign-in state and the meeting list directly.
  useEffect(() => {
    const handle = (window as { __VELMARIS_TEST__?: Record<string, unknown> }).__VELMARIS_TEST__;
    if (handle) handle.cloud = { auth: state, meetings: HybridMeetingService };
  }, [state]);

  return (
    <AuthHolder.Provider value={state}>
      {children}
      <AlertDialog.Root open={confirmOffline !== null} onOpenChange={(open) => !open && answerOffline(false)}>
        <AlertDialog.Portal>
          <AlertDialog.Overlay className="fixed inset-0 z-[60] bg-black/40" />
          <AlertDialog.Content className="fixed left-1/2 top-1/2 z-[61] w-[26rem] -translate-x-1/2 -translate-y-1/2 rounded-xl bg-white p-6 shadow-xl dark:bg-gray-900">
            <AlertDialog.Title className="text-lg font-semibold text-gray-900 dark:text-gray-100">
              {t('auth.offlineSignOutTitle')}
            </AlertDialog.Title>
            <AlertDialog.Description className="mt-2 text-sm text-gray-600 dark:text-gray-300">
              {t('auth.offlineSignOutText')}
            </AlertDialog.Description>
            <div className="mt-5 flex justify-end gap-2">
              <AlertDialog.Cancel className="rounded-md px-3 py-1.5 text-sm text-gray-700 hover:bg-gray-100 dark:text-gray-200 dark:hover:bg-gray-800">
                {t('common.cancel')}
              </AlertDialog.Cancel>
              <AlertDialog.Action
                className="rounded-md bg-red-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-red-700"
                onClick={() => answerOffline(true)}
              >
                {t('auth.signOutAnyway')}
              </AlertDialog.Action>
            </div>
          </AlertDialog.Content>
        </AlertDialog.Portal>
      </AlertDialog.Root>
    </AuthHolder.Provider>
  );
}
