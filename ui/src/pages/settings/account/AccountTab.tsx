// The Account tab: the signed-in account, the update channel, diagnostics,
// the password change and sign-out.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText } from '../../../lib/bridge';
import { setLlmEngine } from '../../../lib/commands/modelConfig';
import { getUpdateChannel, setUpdateChannel } from '../../../lib/commands/preferences';
import { getAppVersion } from '../../../lib/framework/app';
import { buttonClass, Card, dangerButtonClass, inputClass, logError, primaryButtonClass, Toggle } from '../controls';
import { probeCloudHealth, type SettingsAccount } from '../settingsAccount';
import type { CheckEnvironment } from './checks';
import { DiagnosticsDialog } from './DiagnosticsDialog';
import { passwordProblem } from './passwordRules';

const PASSWORD_MESSAGES = {
  required: 'settings.account.passwordRequired',
  short: 'settings.account.passwordShort',
  mismatch: 'settings.account.passwordMismatch',
} as const;

// Build settings of the cloud side; empty until the cloud client lands.
const CLOUD_API_URL = import.meta.env.VITE_CLOUD_API_URL ?? '';
const ACCOUNT_SERVICE_URL = import.meta.env.VITE_ACCOUNT_SERVICE_URL ?? '';
const AI_SERVICE_URL = import.meta.env.VITE_AI_SERVICE_URL ?? '';

export function AccountTab({ account }: { account: SettingsAccount }) {
  const { t } = useTranslation();
  const [rc, setRc] = useState(false);
  const [diagnostics, setDiagnostics] = useState(false);
  const [version, setVersion] = useState<string | null>(null);
  const [passwordOpen, setPasswordOpen] = useState(false);
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [passwordError, setPasswordError] = useState<string | null>(null);
  const [signingOut, setSigningOut] = useState(false);

  useEffect(() => {
    getUpdateChannel().then((channel) => setRc(channel === 'rc'), (error) => console.warn('[AccountSettings] getUpdateChannel failed:', error));
    setLlmEngine('stonewisp').catch((error) => console.warn('[AccountSettings] setLlmEngine failed:', error));
    getAppVersion().then(setVersion, () => setVersion(null));
  }, []);

  const changeChannel = async (on: boolean) => {
    try {
      await setUpdateChannel(on ? 'rc' : 'stable');
      setRc(on);
      void account.syncSettingsToCloud();
      toast.success(t('settings.account.channelSet', { channel: t(on ? 'settings.account.rc' : 'settings.account.stable') }));
    } catch (error) {
      logError('Failed to change update channel:', error);
      toast.error(t('settings.account.channelFailed'));
    }
  };

  const changePassword = async () => {
    const problem = passwordProblem(password, confirmation);
    if (problem) return setPasswordError(t(PASSWORD_MESSAGES[problem]));
    try {
      await account.changePassword(password);
      setPassword('');
      setConfirmation('');
      setPasswordError(null);
      setPasswordOpen(false);
    } catch (error) {
      setPasswordError(errorText(error) || t('settings.account.passwordFailed'));
    }
  };

  const signOut = async () => {
    setSigningOut(true);
    try {
      await account.signOut();
    } catch (error) {
      logError('Sign out failed:', error);
    } finally {
      setSigningOut(false);
    }
  };

  const env: CheckEnvironment = {
    signedIn: Boolean(account.user),
    online: () => navigator.onLine,
    probeCloud: probeCloudHealth,
    cloudApiUrl: CLOUD_API_URL,
    accountServiceUrl: ACCOUNT_SERVICE_URL,
    aiServiceUrl: AI_SERVICE_URL,
    toast: (text) => toast.success(text, { duration: 6000 }),
  };

  const diagnosticsCard = (
    <Card
      title={t('settings.account.diagnostics')}
      description={t('settings.account.diagnosticsDescription')}
      action={
        <button type="button" className={buttonClass} onClick={() => setDiagnostics(true)}>
          {t('settings.account.runDiagnostics')}
        </button>
      }
    />
  );
  const dialog = <DiagnosticsDialog open={diagnostics} onClose={() => setDiagnostics(false)} env={env} version={version} />;

  if (!account.user) {
    return (
      <>
        <Card title={t('settings.account.title')} description={t('settings.account.signInPrompt')}>
          <button type="button" className={primaryButtonClass} onClick={account.openSignIn}>
            {t('auth.signIn')}
          </button>
        </Card>
      </>
    );
  }

  return (
    <>
      <Card title={t('settings.account.title')}>
        <div>
          <div className="text-sm font-medium">{t('settings.account.email')}</div>
          <div className="text-sm text-gray-700 dark:text-gray-300">{account.user.email}</div>
        </div>
        {account.user.confirmedAt ? (
          <div>
            <div className="text-sm font-medium">{t('settings.account.status')}</div>
            <div className="text-sm text-green-700">{t('settings.account.verified')}</div>
          </div>
        ) : null}
      </Card>
      <Card
        title={t('settings.account.updateChannel')}
        description={
          <>
            <span className="font-medium">{t(rc ? 'settings.account.rc' : 'settings.account.stable')}</span> —{' '}
            {t(rc ? 'account.rcDescription' : 'settings.account.stableDescription')}
          </>
        }
        action={<Toggle checked={rc} onChange={(on) => void changeChannel(on)} label={t('settings.account.updateChannel')} />}
      >
        {rc ? <p className="text-sm text-yellow-800">{t('settings.account.rcWarning')}</p> : null}
      </Card>
      {diagnosticsCard}
      <Card title={t('settings.account.security')}>
        <button type="button" className={buttonClass} aria-expanded={passwordOpen} onClick={() => setPasswordOpen(!passwordOpen)}>
          {t('settings.account.changePassword')}
        </button>
        {passwordOpen ? (
          <div className="space-y-2">
            <label className="block text-sm font-medium">
              {t('settings.account.newPassword')}
              <input type="password" className={`${inputClass} mt-1`} placeholder={t('settings.account.newPasswordPlaceholder')} value={password} onChange={(e) => setPassword(e.target.value)} />
            </label>
            <label className="block text-sm font-medium">
              {t('settings.account.confirmPassword')}
              <input type="password" className={`${inputClass} mt-1`} placeholder={t('settings.account.confirmPasswordPlaceholder')} value={confirmation} onChange={(e) => setConfirmation(e.target.value)} />
            </label>
            {passwordError ? <p className="text-sm text-red-600">{passwordError}</p> : null}
            <button type="button" className={primaryButtonClass} onClick={() => void changePassword()}>
              {t('settings.account.updatePassword')}
            </button>
          </div>
        ) : null}
      </Card>
      <button type="button" className={dangerButtonClass} disabled={signingOut} onClick={() => void signOut()}>
        {t(signingOut ? 'settings.account.signingOut' : 'settings.account.signOut')}
      </button>
      {dialog}
    </>
  );
}
