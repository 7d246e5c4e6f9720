// The General tab: interface language and translation of AI output,
// notifications, the daily briefing, action-item reminders, the recordings
// folder, and consent to analytics.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { trackEvent } from '../../../app/services';
import { LANGUAGE_PREFERENCE_CHANGED } from '../../../i18n/i18n';
import { invoke } from '../../../lib/bridge';
import { setLanguagePreference } from '../../../lib/commands/settings';
import {
  getDatabaseDirectory,
  getNotificationSettings,
  getTranslationLayerEnabled,
  setNotificationSettings,
  setTranslationLayerEnabled,
  type NotificationSettings,
} from '../../../lib/commands/preferences';
import { buttonClass, Card, logError, Toggle, ToggleRow } from '../controls';
import { briefingModeClient, type SettingsAccount } from '../settingsAccount';
import { AnalyticsCard } from './AnalyticsCard';
import { LanguagePicker } from './LanguagePicker';

const BRIEFING_MODES = ['game_plan', 'themes', 'stale'] as const;
const REMINDER_TIMES = ['morning', 'afternoon', 'at_due'] as const;
const SNOOZE_MINUTES = [15, 30, 60, 120] as const;

export function GeneralTab({ account }: { account: SettingsAccount }) {
  const { t, i18n } = useTranslation();
  const [loading, setLoading] = useState(true);
  const [settings, setSettings] = useState<NotificationSettings | null>(null);
  const [notificationsOn, setNotificationsOn] = useState(true);
  const [briefingMode, setBriefingMode] = useState<string | null>(null);
  const [translation, setTranslation] = useState(false);
  const [recordingsFolder, setRecordingsFolder] = useState<string | null>(null);
  const loaded = useRef(false);

  useEffect(() => {
    const notifications = getNotificationSettings().then(
      (stored) => {
        setSettings(stored);
        const on = Boolean(stored.notification_preferences?.show_recording_started && stored.notification_preferences?.show_recording_stopped);
        setNotificationsOn(on);
        return on;
      },
      (error) => {
        logError('Failed to load notification settings, using defaults:', error);
        return true;
      },
    );
    const briefing = briefingModeClient.get().then(setBriefingMode, (error) => logError('Failed to load briefing mode:', error));
    const layer = getTranslationLayerEnabled().then(setTranslation, (error) =>
      console.warn('[PreferenceSettings] getTranslationLayerEnabled failed:', error),
    );
    const folders = Promise.all([
      getDatabaseDirectory().catch(() => null),
      invoke<string>('get_default_recordings_folder_path').then(setRecordingsFolder, () => null),
    ]);
    void Promise.all([notifications, briefing, layer, folders]).then(([on]) => {
      loaded.current = true;
      setLoading(false);
      void trackEvent('preferences_viewed', { notifications_enabled: String(on) });
    });
  }, []);

  const writeSettings = async (next: NotificationSettings, failure: string) => {
    setSettings(next);
    try {
      await setNotificationSettings(next);
      return true;
    } catch (error) {
      logError(failure, error);
      return false;
    }
  };

  const chooseLanguage = async (code: string) => {
    try {
      await setLanguagePreference(code);
    } catch (error) {
      logError('[PreferenceSettings] setLanguage failed:', error);
      return;
    }
    window.dispatchEvent(new Event(LANGUAGE_PREFERENCE_CHANGED));
    await i18n.changeLanguage(code);
    void trackEvent('ui_language_changed', { language: code });
    void account.syncSettingsToCloud();
  };

  const changeTranslation = async (enabled: boolean) => {
    try {
      await setTranslationLayerEnabled(enabled);
      setTranslation(enabled);
      toast.success(t(enabled ? 'settings.general.translationEnabled' : 'settings.general.translationDisabled'));
      void account.syncSettingsToCloud();
    } catch (error) {
      logError('Failed to update translation setting:', error);
      toast.error(t('settings.general.translationFailed'));
    }
  };

  const changeNotifications = async (enabled: boolean) => {
    setNotificationsOn(enabled);
    if (!loaded.current || !settings) return;
    const next = {
      ...settings,
      notification_preferences: { ...settings.notification_preferences, show_recording_started: enabled, show_recording_stopped: enabled },
    };
    if (await writeSettings(next, 'Failed to update notification settings:')) {
      void trackEvent('notification_settings_changed', { notifications_enabled: String(enabled) });
      void account.syncSettingsToCloud();
    }
  };

  const chooseBriefing = (mode: string) => {
    briefingModeClient.set(mode).then(
      () => setBriefingMode(mode),
      (error) => logError('Failed to set briefing mode:', error),
    );
  };

  const openFolder = () => {
    invoke('open_recordings_folder').then(
      () => void trackEvent('storage_folder_opened', { folder_type: 'recordings' }),
      (error) => logError('Failed to open recordings folder:', error),
    );
  };

  if (loading) return <p className="text-sm text-gray-600">{t('settings.general.loading')}</p>;

  const dueOn = settings?.action_items_due_notifications ?? true;
  const choice = (active: boolean) =>
    `rounded-md border px-3 py-1.5 text-sm ${active ? 'border-blue-600 bg-blue-50 text-blue-700 dark:bg-blue-950 dark:text-blue-300' : 'border-gray-300 dark:border-gray-600'}`;

  return (
    <>
      <Card title={t('settings.general.languageTitle')} description={t('settings.general.languageDescription')}>
        <LanguagePicker current={i18n.language} onChoose={(code) => void chooseLanguage(code)} />
        <ToggleRow
          title={t('settings.general.translateTitle')}
          description={t(translation ? 'settings.general.translateOn' : 'settings.general.translateOff')}
          checked={translation}
          onChange={(on) => void changeTranslation(on)}
        />
      </Card>

      <Card
        title={t('settings.general.notificationsTitle')}
        description={t('settings.general.notificationsDescription')}
        action={<Toggle checked={notificationsOn} onChange={(on) => void changeNotifications(on)} label={t('settings.general.notificationsTitle')} />}
      />

      <Card title={t('settings.general.briefingTitle')} description={t('settings.general.briefingDescription')}>
        <div className="grid gap-3 sm:grid-cols-3">
          {BRIEFING_MODES.map((mode) => (
            <button key={mode} type="button" aria-pressed={briefingMode === mode} onClick={() => chooseBriefing(mode)} className={`${choice(briefingMode === mode)} text-left`}>
              <div className="font-medium">{t(`settings.general.briefing.${mode}`)}</div>
              <div className="text-xs text-gray-600 dark:text-gray-400">{t(`settings.general.briefing.${mode}Description`)}</div>
            </button>
          ))}
        </div>
      </Card>

      <Card
        title={t('settings.general.remindersTitle')}
        description={t('settings.general.remindersDescription')}
        action={
          <Toggle
            checked={dueOn}
            label={t('settings.general.remindersTitle')}
            onChange={(on) => settings && void writeSettings({ ...settings, action_items_due_notifications: on }, 'Failed to update action item reminder settings:')}
          />
        }
      >
        {dueOn ? (
          <>
            <div>
              <div className="text-sm font-medium">{t('settings.general.reminderTime')}</div>
              <div className="text-sm text-gray-600 dark:text-gray-400">{t('settings.general.reminderTimeDescription')}</div>
              <div className="mt-2 flex flex-wrap gap-2">
                {REMINDER_TIMES.map((time) => (
                  <button
                    key={time}
                    type="button"
                    aria-pressed={settings?.action_items_reminder_time === time}
                    className={choice(settings?.action_items_reminder_time === time)}
                    onClick={() => settings && void writeSettings({ ...settings, action_items_reminder_time: time }, 'Failed to update reminder time:')}
                  >
                    {t(`settings.general.reminder.${time}`)}
                  </button>
                ))}
              </div>
            </div>
            <div>
              <div className="text-sm font-medium">{t('settings.general.snooze')}</div>
              <div className="text-sm text-gray-600 dark:text-gray-400">{t('settings.general.snoozeDescription')}</div>
              <div className="mt-2 flex flex-wrap gap-2">
                {SNOOZE_MINUTES.map((minutes) => (
                  <button
                    key={minutes}
                    type="button"
                    aria-pressed={settings?.action_items_snooze_minutes === minutes}
                    className={choice(settings?.action_items_snooze_minutes === minutes)}
                    onClick={() => settings && void writeSettings({ ...settings, action_items_snooze_minutes: minutes }, 'Failed to update snooze duration:')}
                  >
                    {t(`settings.general.snooze.${minutes}`)}
                  </button>
                ))}
              </div>
            </div>
          </>
        ) : null}
      </Card>

      <Card title={t('settings.general.storageTitle')} description={t('settings.general.storageDescription')}>
        <div className="flex items-center justify-between gap-4">
          <div className="min-w-0">
            <div className="text-sm font-medium">{t('settings.general.noteRecordings')}</div>
            <div data-recordings-folder className="truncate font-mono text-xs text-gray-600 dark:text-gray-400">
              {recordingsFolder ?? t('settings.general.loadingShort')}
            </div>
          </div>
          <button type="button" className={buttonClass} onClick={openFolder}>
            {t('settings.openFolder')}
          </button>
        </div>
      </Card>

      <AnalyticsCard />
    </>
  );
}
