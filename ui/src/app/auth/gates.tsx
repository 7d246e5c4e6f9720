// The gates that the shell mounts: the sign-in gate (with the blocking panel
// for an expired session while offline) and the e-mail verification dialog.
import * as Dialog from '@radix-ui/react-dialog';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useRecordingActive } from '../services';
import { AuthModal } from './AuthModal';
import { useAuth } from './authState';

export function shouldShowSignIn(state: { isLoading: boolean; user: unknown; pendingReauth: boolean }, recording: boolean) {
  if (state.isLoading) return false;
  if (!state.user && !state.pendingReauth) return true;
  return state.pendingReauth && !recording;
}

export function SignInGate() {
  const { t } = useTranslation();
  const auth = useAuth();
  const recording = useRecordingActive();
  if (!auth.isLoading && auth.pendingReauth && auth.isOffline)
    return (
      <div role="alertdialog" aria-modal className="fixed inset-0 z-[70] flex items-center justify-center bg-white/95 dark:bg-gray-950/95">
        <div className="max-w-sm space-y-3 text-center">
          <h2 className="text-xl font-semibold text-gray-900 dark:text-gray-100">{t('auth.offlineTitle')}</h2>
          <p className="text-sm text-gray-600 dark:text-gray-300">{t('auth.offlineText')}</p>
          <button type="button" className="rounded-md bg-blue-600 px-4 py-2 text-sm font-medium text-white" onClick={() => window.location.reload()}>
            {t('auth.retry')}
          </button>
        </div>
      </div>
    );
  return <AuthModal open={shouldShowSignIn(auth, recording)} />;
}

export function EmailVerificationDialog() {
  const { t } = useTranslation();
  const auth = useAuth();
  const [sending, setSending] = useState(false);
  const [signingOut, setSigningOut] = useState(false);
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  const user = auth.user;
  const open = Boolean(user && !user.confirmedAt);
  const resend = async () => {
    if (!user) return;
    setSending(true);
    try {
      await auth.resendConfirmation(user.email);
      setMessage({ ok: true, text: t('auth.verificationSent') });
    } catch (error) {
      const text = (error as { message?: unknown })?.message;
      setMessage({ ok: false, text: typeof text === 'string' && text ? text : t('auth.verificationSendFailed') });
    } finally {
      setSending(false);
    }
  };
  const signOut = async () => {
    setSigningOut(true);
    try {
      await auth.signOut();
    } finally {
      setSigningOut(false);
    }
  };
  return (
    <Dialog.Root open={open}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/50" />
        <Dialog.Content
          onEscapeKeyDown={(e) => e.preventDefault()}
          onPointerDownOutside={(e) => e.preventDefault()}
          className="fixed left-1/2 top-1/2 z-50 w-[26rem] -translate-x-1/2 -translate-y-1/2 space-y-3 rounded-2xl bg-white p-7 shadow-2xl dark:bg-gray-900"
        >
          <Dialog.Title className="text-xl font-semibold text-gray-900 dark:text-gray-100">{t('auth.verifyTitle')}</Dialog.Title>
          <Dialog.Description className="text-sm text-gray-600 dark:text-gray-300">{t('auth.verifySentTo')}</Dialog.Description>
          <p className="font-medium text-gray-900 dark:text-gray-100">{user?.email}</p>
          <p className="text-sm text-gray-600 dark:text-gray-300">{t('auth.verifyText')}</p>
          {message && <p role="status" className={`text-sm ${message.ok ? 'text-green-700' : 'text-red-700'}`}>{message.text}</p>}
          <div className="flex gap-2">
            <button type="button" className="flex-1 rounded-md bg-blue-600 px-3 py-2 text-sm font-medium text-white disabled:opacity-60" disabled={sending} onClick={() => void resend()}>
              {sending ? t('auth.sending') : t('auth.resendVerification')}
            </button>
            <button type="button" className="rounded-md px-3 py-2 text-sm text-gray-700 hover:bg-gray-100 dark:text-gray-200" disabled={signingOut} onClick={() => void signOut()}>
              {signingOut ? t('auth.signingOut') : t('auth.signOut')}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
