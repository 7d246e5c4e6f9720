// The Dictation tab. Signed out it offers sign-in; otherwise it works on the
// dictation state: the switch, the hotkey and activation mode, the language
// and microphone, snippets and per-application styles, and the screen context.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { getAudioDevices } from '../../../lib/commands/recordingSettings';
import { createDictationService, type DictationService } from '../../dictation/dictationService';
import { Card, inputClass, logError, primaryButtonClass, ToggleRow } from '../controls';
import { useDictationState, type DictationSettings, type SettingsAccount } from '../settingsAccount';
import { AppStyleCard } from './AppStyleCard';
import { ExclusionEditor } from './ExclusionEditor';
import { HotkeyCapture } from './HotkeyCapture';
import { ModeCards } from './ModeCards';
import { OnboardingWizard } from './OnboardingWizard';
import { SnippetsCard } from './SnippetsCard';

export const DICTATION_LANGUAGES = ['auto', 'en', 'es', 'fr', 'de', 'it', 'pt'] as const;

export function DictationTab({ account, service: given }: { account: SettingsAccount; service?: DictationService }) {
  const { t } = useTranslation();
  const dictation = useDictationState();
  const service = useMemo(() => given ?? createDictationService(), [given]);
  const [microphones, setMicrophones] = useState<string[]>([]);

  useEffect(() => {
    if (!account.user) return;
    getAudioDevices().then(
      (devices) => setMicrophones(devices.filter((d) => d.device_type === 'Input').map((d) => d.name)),
      (error) => logError('Failed to load audio devices:', error),
    );
  }, [account.user]);

  // Leaving the tab forgets a requested onboarding step.
  const clearRequest = useRef(dictation.clearRequestedOnboardingStep);
  clearRequest.current = dictation.clearRequestedOnboardingStep;
  useEffect(() => () => clearRequest.current(), []);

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
  if (dictation.loading || !dictation.config) return <p className="text-sm text-gray-600">{t('settings.general.loadingShort')}</p>;

  const { settings } = dictation.config;
  const update = (change: Partial<DictationSettings>) => dictation.updateSettings(change).catch((error) => logError('Failed to update dictation settings:', error));
  const mics = settings.mic_device && !microphones.includes(settings.mic_device) ? [settings.mic_device, ...microphones] : microphones;

  return (
    <>
      <Card title={t('settings.dictation.enable')}>
        <ToggleRow
          title={t('settings.dictation.enable')}
          description={t('settings.dictation.enableDescription')}
          checked={dictation.config.enabled}
          disabled={!dictation.config.onboarding_completed}
          onChange={(on) => void dictation.setEnabled(on).catch((error) => logError('Failed to switch dictation:', error))}
        />
      </Card>
      {!dictation.config.onboarding_completed || dictation.requestedOnboardingStep !== null ? (
        <OnboardingWizard dictation={dictation} initialStep={dictation.requestedOnboardingStep ?? 0} />
      ) : null}
      <Card title={t('settings.dictation.hotkeyTitle')} description={t('settings.dictation.hotkeyDescription')}>
        <HotkeyCapture hotkey={settings.hotkey} onChange={(hotkey) => void update({ hotkey })} />
        <ModeCards mode={settings.mode} onChange={(mode) => void update({ mode })} />
        <div className="grid gap-3 sm:grid-cols-2">
          <label className="block text-sm font-medium">
            {t('settings.dictation.language')}
            <select className={`${inputClass} mt-1`} value={settings.language || 'en'} onChange={(e) => void update({ language: e.target.value })}>
              {DICTATION_LANGUAGES.map((code) => (
                <option key={code} value={code}>
                  {t(`settings.dictation.languages.${code}`)}
                </option>
              ))}
            </select>
          </label>
          <label className="block text-sm font-medium">
            {t('settings.recordings.microphone')}
            <select className={`${inputClass} mt-1`} value={settings.mic_device ?? ''} onChange={(e) => void update({ mic_device: e.target.value || null })}>
              <option value="">{t('settings.dictation.systemMicrophone')}</option>
              {mics.map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
            </select>
          </label>
        </div>
        <p className="text-xs text-gray-600 dark:text-gray-400">{t('settings.dictation.switchableNote')}</p>
      </Card>
      <SnippetsCard service={service} />
      <AppStyleCard service={service} />
      <Card title={t('settings.dictation.screenContextTitle')} description={t('settings.dictation.screenContextBody')}>
        <ToggleRow
          title={t('settings.dictation.screenContextTitle')}
          description={t('settings.dictation.screenContextNote')}
          checked={settings.screen_context_enabled}
          onChange={(on) => void update({ screen_context_enabled: on })}
        />
        {settings.screen_context_enabled ? (
          <ExclusionEditor names={settings.screen_context_exclusions} onChange={(names) => void update({ screen_context_exclusions: names })} />
        ) : null}
      </Card>
      <div className="flex items-center justify-between rounded-lg border border-dashed border-gray-300 p-4 text-sm dark:border-gray-600">
        <span>{t('settings.dictation.historyRow')}</span>
        <Link to="/dictation" className="font-medium text-blue-700 hover:underline dark:text-blue-400">
          {t('settings.dictation.openDictation')}
        </Link>
      </div>
    </>
  );
}
