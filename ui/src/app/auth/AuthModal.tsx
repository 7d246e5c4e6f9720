// The sign-in dialog: sign in, sign up (with a strength meter and a
// "check your email" screen) and the password reset by a one-time code.
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useMemo, useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { changeInterfaceLanguage } from '../../i18n/i18n';
import { INTERFACE_LANGUAGES } from '../../i18n/languages';
import { setAuthModalLanguagePick } from '../../lib/storage/localKeys';
import { useTypewriter } from '../about/typewriter';
import { authErrorText, MIN_PASSWORD_LENGTH, passwordStrength, useAuth } from './authState';

export type AuthMode = 'signin' | 'signup' | 'forgotPassword';
type ResetStep = 'email' | 'code' | 'password';

const TAGLINES = ['about.tagline1', 'about.tagline2', 'about.tagline3', 'about.tagline4', 'about.tagline5', 'about.tagline6'];

const input =
  'w-full rounded-md border border-gray-300 bg-white px-3 py-2 text-sm text-gray-900 focus:border-blue-500 focus:outline-none dark:border-gray-600 dark:bg-gray-800 dark:text-gray-100';
const primary =
  'w-full rounded-md bg-blue-600 px-3 py-2 text-sm font-medium text-white hover:bg-blue-700 disabled:opacity-60';
const link = 'text-sm text-blue-600 hover:underline dark:text-blue-400';

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="block space-y-1 text-sm font-medium text-gray-700 dark:text-gray-200">
      <span>{label}</span>
      {children}
    </label>
  );
}

function Tagline() {
  const { t, i18n } = useTranslation();
  const lines = useMemo(() => TAGLINES.map((key) => t(key)), [t, i18n.language]);
  const typed = useTypewriter(lines);
  return <p ref={typed} className="h-6 text-center text-sm text-gray-500 dark:text-gray-400" />;
}

function LanguagePicker() {
  const { t, i18n } = useTranslation();
  return (
    <select
      aria-label={t('auth.language')}
      className="rounded-md border border-gray-300 bg-transparent px-2 py-1 text-xs dark:border-gray-600"
      value={i18n.language}
      onChange={(event) => {
        const code = event.target.value;
        setAuthModalLanguagePick(code);
        void changeInterfaceLanguage(i18n, code, 'continue');
      }}
    >
      {INTERFACE_LANGUAGES.map((language) => (
        <option key={language.code} value={language.code}>
          {language.nativeName}
        </option>
      ))}
    </select>
  );
}

function Strength({ password }: { password: string }) {
  const { t } = useTranslation();
  const { passed, rating } = passwordStrength(password);
  if (!password) return null;
  const colour = rating === 'strong' ? 'bg-green-500' : rating === 'medium' ? 'bg-amber-500' : 'bg-red-500';
  return (
    <div className="space-y-1" data-strength={rating}>
      <div className="flex gap-1">
        {[0, 1, 2, 3, 4].map((i) => (
          <span key={i} className={`h-1 flex-1 rounded ${i < passed ? colour : 'bg-gray-200 dark:bg-gray-700'}`} />
        ))}
      </div>
      <p className="text-xs text-gray-500">{t(`auth.strength.${rating}`)}</p>
    </div>
  );
}

function useCountdown(until: number | null): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (until === null) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [until]);
  return until === null ? 0 : Math.max(0, Math.ceil((until - now) / 1000));
}

export function AuthModal({ open }: { open: boolean }) {
  const { t } = useTranslation();
  const auth = useAuth();
  const [mode, setMode] = useState<AuthMode>('signin');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [code, setCode] = useState('');
  const [step, setStep] = useState<ResetStep>('email');
  const [hint, setHint] = useState('');
  const [codeUntil, setCodeUntil] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<{ text: string; canResend?: boolean } | null>(null);
  const [checkEmail, setCheckEmail] = useState(false);
  const secondsLeft = useCountdown(codeUntil);

  const switchMode = (next: AuthMode) => {
    setMode(next);
    setError(null);
    setStep('email');
    setPassword('');
    setConfirmation('');
  };

  const run = async (work: () => Promise<void>, mapError = true) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (failure) {
      if (!mapError) setError({ text: failure instanceof Error ? failure.message : t('auth.errorGeneric') });
      else {
        const shown = authErrorText(failure);
        setError({ text: shown.text ?? t(shown.key), canResend: shown.canResend });
      }
    } finally {
      setBusy(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (mode === 'signin') void run(() => auth.signIn(email, password));
    else if (mode === 'signup') {
      if (password !== confirmation) return setError({ text: t('auth.passwordsDoNotMatch') });
      if (password.length < MIN_PASSWORD_LENGTH) return setError({ text: t('auth.passwordTooShort') });
      void run(async () => {
        const { confirmationRequired } = await auth.signUp(email, password, confirmation);
        if (confirmationRequired) setCheckEmail(true);
      });
    } else if (step === 'email')
      void run(async () => {
        const answer = await auth.requestPasswordOtp(email);
        setHint(answer.emailHint);
        setCodeUntil(Date.now() + answer.expiresIn * 1000);
        setStep('code');
      }, false);
    else if (step === 'code')
      void run(async () => {
        await auth.verifyPasswordOtp(email, code);
        setStep('password');
      }, false);
    else
      void run(async () => {
        await auth.resetPasswordWithOtp(password, confirmation);
        switchMode('signin');
      }, false);
  };

  const title =
    mode === 'signin' ? t('auth.signInTitle') : mode === 'signup' ? t('auth.signUpTitle') : t('auth.resetTitle');
  const submitLabel =
    mode === 'signin'
      ? t('auth.signIn')
      : mode === 'signup'
        ? t('auth.signUp')
        : step === 'email'
          ? t('auth.sendCode')
          : step === 'code'
            ? t('auth.verifyCode')
            : t('auth.setPassword');

  return (
    <Dialog.Root open={open}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/50" />
        <Dialog.Content
          aria-describedby={undefined}
          onEscapeKeyDown={(event) => event.preventDefault()}
          onPointerDownOutside={(event) => event.preventDefault()}
          className="fixed left-1/2 top-1/2 z-50 w-[26rem] -translate-x-1/2 -translate-y-1/2 space-y-4 rounded-2xl bg-white p-7 shadow-2xl dark:bg-gray-900"
          data-auth-modal={mode}
        >
          <div className="flex items-center justify-between">
            <Dialog.Title className="text-xl font-semibold text-gray-900 dark:text-gray-100">
              {checkEmail ? t('auth.checkEmailTitle') : title}
            </Dialog.Title>
            <LanguagePicker />
          </div>
          <Tagline />
          {checkEmail ? (
            <div className="space-y-3 text-sm text-gray-700 dark:text-gray-300">
              <p>{t('auth.checkEmailText')}</p>
              <p className="font-medium">{email}</p>
              <button type="button" className={primary} disabled={busy} onClick={() => void run(() => auth.resendConfirmation(email), false)}>
                {t('auth.resendConfirmation')}
              </button>
              <button type="button" className={link} onClick={() => { setCheckEmail(false); switchMode('signin'); }}>
                {t('auth.backToSignIn')}
              </button>
            </div>
          ) : (
            <form className="space-y-3" onSubmit={submit} noValidate>
              {(mode !== 'forgotPassword' || step === 'email') && (
                <Field label={t('auth.email')}>
                  <input className={input} type="email" autoComplete="email" value={email} onChange={(e) => setEmail(e.target.value)} required />
                </Field>
              )}
              {mode === 'forgotPassword' && step === 'code' && (
                <>
                  <p className="text-sm text-gray-600 dark:text-gray-300">{t('auth.codeSentTo', { hint })}</p>
                  <Field label={t('auth.code')}>
                    <input className={input} inputMode="numeric" value={code} onChange={(e) => setCode(e.target.value)} />
                  </Field>
                  <p className="text-xs text-gray-500">{t('auth.codeExpiresIn', { time: `${Math.floor(secondsLeft / 60)}:${String(secondsLeft % 60).padStart(2, '0')}` })}</p>
                </>
              )}
              {(mode !== 'forgotPassword' || step === 'password') && (
                <Field label={mode === 'forgotPassword' ? t('auth.newPassword') : t('auth.password')}>
                  <input
                    className={input}
                    type="password"
                    autoComplete={mode === 'signin' ? 'current-password' : 'new-password'}
                    value={password}
                    onChange={(e) => setPassword(e.target.value)}
                  />
                </Field>
              )}
              {(mode === 'signup' || (mode === 'forgotPassword' && step === 'password')) && (
                <>
                  <Field label={t('auth.confirmPassword')}>
                    <input className={input} type="password" autoComplete="new-password" value={confirmation} onChange={(e) => setConfirmation(e.target.value)} />
                  </Field>
                  <Strength password={password} />
                </>
              )}
              {error && (
                <div role="alert" className="rounded-md bg-red-50 p-2 text-sm text-red-700 dark:bg-red-950 dark:text-red-300">
                  {error.text}
                  {error.canResend && (
                    <button type="button" className={`${link} ml-2`} onClick={() => void run(() => auth.resendConfirmation(email), false)}>
                      {t('auth.resendConfirmation')}
                    </button>
                  )}
                </div>
              )}
              <button type="submit" className={primary} disabled={busy}>
                {submitLabel}
              </button>
            </form>
          )}
          {!checkEmail && (
            <div className="flex justify-between">
              {mode === 'signin' ? (
                <>
                  <button type="button" className={link} onClick={() => switchMode('forgotPassword')}>
                    {t('auth.forgotPassword')}
                  </button>
                  <button type="button" className={link} onClick={() => switchMode('signup')}>
                    {t('auth.noAccount')}
                  </button>
                </>
              ) : (
                <button type="button" className={link} onClick={() => switchMode('signin')}>
                  {t('auth.backToSignIn')}
                </button>
              )}
            </div>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
