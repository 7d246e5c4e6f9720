// The Dictation tab. Signed out it offers sign-in; the rest works on the
// dictation state, which shows the tab only once it is loaded and visible.
import { useTranslation } from 'react-i18next';
import { primaryButtonClass } from '../controls';
import type { SettingsAccount } from '../settingsAccount';

export function DictationTab({ account }: { account: SettingsAccount }) {
  const { t } = useTranslation();
  if (!account.user) {
    return (
      <div className="mx-auto max-w-md rounded-lg border border-gray-200 p-6 text-center dark:border-gray-700">
        <h3 className="text-lg font-semibold">{t('settings.dictation.signInTitle')}</h3>
        <p className="mt-1 text-sm text-gray-600 dark:text-gray-400">{t('settings.dictation.signInBody')}</p>
        <button type="button" className={`${primaryButtonClass} mt-4`} onClick={account.openSignIn}>
          {t('auth.signIn')}
        </button>
      </div>
    );
  }
  return <p className="text-sm text-gray-600">{t('settings.general.loadingShort')}</p>;
}
