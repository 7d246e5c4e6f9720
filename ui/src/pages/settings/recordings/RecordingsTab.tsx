// The Recordings tab: saving audio and where, the legal-notice reminder,
// meeting detection, automatic stop and the default audio devices.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { trackEvent } from '../../../app/services';
import { errorText } from '../../../lib/bridge';
import {
  getAudioDevices,
  getAutoPauseSettings,
  getDefaultRecordingsFolder,
  getMeetingDetectionSettings,
  getRecordingPreferences,
  openRecordingsFolder,
  setAutoPauseSettings,
  setMeetingDetectionSettings,
  setRecordingPreferences,
  type AudioDevice,
  type RecordingPreferences,
} from '../../../lib/commands/recordingSettings';
import { openKnownStore } from '../../../lib/storage/storeFiles';
import { buttonClass, Card, inputClass, logError, ToggleRow } from '../controls';
import type { SettingsAccount } from '../settingsAccount';
import { normaliseAutoPause, withInactivityTimeout, withPausedTimeout, type AutoPauseSettings } from './autoStop';

const INITIAL: RecordingPreferences = { save_folder: '', auto_save: true, file_format: 'mp4', preferred_mic_device: null, preferred_system_device: null };

export function RecordingsTab({ account }: { account: SettingsAccount }) {
  const { t } = useTranslation();
  const [prefs, setPrefs] = useState<RecordingPreferences | null>(null);
  const [saving, setSaving] = useState(false);
  const [reminder, setReminder] = useState(true);
  const [detection, setDetection] = useState({ enabled: false, os_notification: true });
  const [detectionBusy, setDetectionBusy] = useState(false);
  const [autoStop, setAutoStop] = useState<AutoPauseSettings>(normaliseAutoPause(null));
  const [autoStopBusy, setAutoStopBusy] = useState(false);
  const [devices, setDevices] = useState<AudioDevice[]>([]);
  const [devicesBusy, setDevicesBusy] = useState(false);

  useEffect(() => {
    getRecordingPreferences().then(
      (stored) => setPrefs({ ...INITIAL, ...stored }),
      async (error) => {
        logError('Failed to load recording preferences:', error);
        const folder = await getDefaultRecordingsFolder().catch((e) => {
          logError('Failed to get default folder path:', e);
          return '';
        });
        setPrefs({ ...INITIAL, save_folder: folder });
      },
    );
    openKnownStore('preferences')
      .then((store) => store.get<boolean>('show_recording_notification'))
      .then((value) => setReminder(value !== false), (error) => logError('Failed to load recording notification preference:', error));
    getMeetingDetectionSettings().then(
      (stored) => setDetection({ enabled: stored?.enabled ?? false, os_notification: stored?.os_notification ?? true }),
      (error) => logError('Failed to load meeting detection settings:', error),
    );
    getAutoPauseSettings().then(
      (stored) => setAutoStop(normaliseAutoPause(stored as Partial<AutoPauseSettings>)),
      (error) => logError('Failed to load auto-stop settings:', error),
    );
    getAudioDevices().then(setDevices, (error) => logError('Failed to load audio devices:', error));
  }, []);

  if (!prefs) return <div data-skeleton className="h-40 animate-pulse rounded-lg bg-gray-100 dark:bg-gray-800" />;

  const storePrefs = async (next: RecordingPreferences) => {
    setSaving(true);
    try {
      await setRecordingPreferences(next);
      setPrefs(next);
      return true;
    } catch (error) {
      logError('Failed to save recording preferences:', error);
      return false;
    } finally {
      setSaving(false);
    }
  };

  const changeAutoSave = async (enabled: boolean) => {
    if (await storePrefs({ ...prefs, auto_save: enabled })) {
      void trackEvent('auto_save_recording_toggled', { enabled: String(enabled) });
      void account.syncSettingsToCloud();
    }
  };

  const changeReminder = async (enabled: boolean) => {
    try {
      const store = await openKnownStore('preferences');
      await store.set('show_recording_notification', enabled);
      await store.save();
      setReminder(enabled);
      toast.success(t('settings.recordings.preferenceSaved'));
      void trackEvent('recording_notification_preference_changed', { enabled: String(enabled) });
      void account.syncSettingsToCloud();
    } catch {
      toast.error(t('settings.recordings.preferenceFailed'));
    }
  };

  const changeDetection = async (next: { enabled: boolean; os_notification: boolean }) => {
    setDetectionBusy(true);
    try {
      await setMeetingDetectionSettings(next);
      setDetection(next);
      toast.success(t('settings.recordings.detectionSaved'));
      void trackEvent('meeting_detection_settings_changed', { enabled: String(next.enabled), os_notification: String(next.os_notification) });
    } catch {
      toast.error(t('settings.recordings.detectionFailed'));
    } finally {
      setDetectionBusy(false);
    }
  };

  const storeAutoStop = async (next: AutoPauseSettings | null) => {
    if (!next) return;
    setAutoStopBusy(true);
    try {
      await setAutoPauseSettings({ ...next });
      setAutoStop(next);
      toast.success(t('settings.recordings.autoStopSaved'));
      void trackEvent('auto_pause_settings_changed', {
        enabled: String(next.enabled),
        timeout_minutes: String(next.timeout_minutes),
        paused_timeout_minutes: String(next.paused_timeout_minutes),
        use_app_heuristic: String(next.use_app_heuristic),
      });
      void account.syncSettingsToCloud();
    } catch {
      toast.error(t('settings.recordings.autoStopFailed'));
    } finally {
      setAutoStopBusy(false);
    }
  };

  const changeDevices = async (mic: string | null, system: string | null) => {
    setDevicesBusy(true);
    void trackEvent('default_devices_changed', { has_preferred_microphone: String(Boolean(mic)), has_preferred_system_audio: String(Boolean(system)) });
    try {
      const next = { ...prefs, preferred_mic_device: mic, preferred_system_device: system };
      await setRecordingPreferences(next);
      setPrefs(next);
      // Only once the core has stored them.
      toast.success(t('settings.recordings.devicesSaved'), {
        description: t('settings.recordings.devicesSavedDetail', { mic: mic ?? t('settings.recordings.defaultDevice'), system: system ?? t('settings.recordings.defaultDevice') }),
      });
    } catch (error) {
      toast.error(t('settings.recordings.devicesFailed'), { description: errorText(error) });
    } finally {
      setDevicesBusy(false);
    }
  };

  const format = prefs.file_format || 'mp4';
  const inputs = devices.filter((d) => d.device_type === 'Input');
  const outputs = devices.filter((d) => d.device_type === 'Output');

  return (
    <>
      <Card title={t('settings.recordings.title')} description={t('settings.recordings.description')}>
        <ToggleRow
          title={t('settings.recordings.saveAudio')}
          description={t('settings.recordings.saveAudioDescription')}
          checked={prefs.auto_save}
          disabled={saving}
          onChange={(on) => void changeAutoSave(on)}
        />
        {prefs.auto_save ? (
          <>
            <div className="flex items-center justify-between gap-4">
              <div className="min-w-0">
                <div className="text-sm font-medium">{t('settings.recordings.saveLocation')}</div>
                <div data-save-folder className="truncate font-mono text-xs text-gray-600 dark:text-gray-400">
                  {prefs.save_folder || t('settings.recordings.defaultFolder')}
                </div>
              </div>
              <button type="button" className={buttonClass} onClick={() => openRecordingsFolder().catch((e) => logError('Failed to open recordings folder:', e))}>
                {t('settings.openFolder')}
              </button>
            </div>
            <p className="rounded-md bg-gray-50 p-3 text-xs text-gray-700 dark:bg-gray-800 dark:text-gray-300">
              <strong>{t('settings.recordings.fileFormat')}</strong> {t('settings.recordings.formatFiles', { format: format.toUpperCase() })}
              <br />
              {t('settings.recordings.timestampNote', { format })}
            </p>
          </>
        ) : (
          <p className="rounded-md bg-yellow-50 p-3 text-sm text-yellow-800">{t('settings.recordings.disabledNotice')}</p>
        )}
      </Card>

      <Card title={t('settings.recordings.reminderTitle')}>
        <ToggleRow title={t('settings.recordings.reminderTitle')} description={t('settings.recordings.reminderDescription')} checked={reminder} onChange={(on) => void changeReminder(on)} />
      </Card>

      <Card title={t('settings.recordings.detectionTitle')} description={t('settings.recordings.detectionDescription')}>
        <ToggleRow
          title={t('settings.recordings.detectMeetings')}
          description={t('settings.recordings.detectMeetingsDescription')}
          checked={detection.enabled}
          disabled={detectionBusy}
          onChange={(on) => void changeDetection({ ...detection, enabled: on })}
        />
        {detection.enabled ? (
          <ToggleRow
            title={t('settings.recordings.osNotifications')}
            description={t('settings.recordings.osNotificationsDescription')}
            checked={detection.os_notification}
            disabled={detectionBusy}
            onChange={(on) => void changeDetection({ ...detection, os_notification: on })}
          />
        ) : null}
      </Card>

      <Card title={t('settings.recordings.autoStopTitle')} description={t('recording.settings.autoStopDescription')}>
        <ToggleRow
          title={t('settings.recordings.autoStopEnable')}
          description={t('settings.recordings.autoStopEnableDescription')}
          checked={autoStop.enabled}
          disabled={autoStopBusy}
          onChange={(on) => void storeAutoStop({ ...autoStop, enabled: on })}
        />
        {autoStop.enabled ? (
          <>
            <MinutesField
              label={t('settings.recordings.inactivityTimeout')}
              description={t('settings.recordings.inactivityTimeoutDescription')}
              value={autoStop.timeout_minutes}
              min={3}
              disabled={autoStopBusy}
              onCommit={(text) => void storeAutoStop(withInactivityTimeout(autoStop, text))}
            />
            <MinutesField
              label={t('settings.recordings.pausedTimeout')}
              description={t('settings.recordings.pausedTimeoutDescription')}
              value={autoStop.paused_timeout_minutes}
              min={Math.max(4, autoStop.timeout_minutes)}
              disabled={autoStopBusy}
              onCommit={(text) => void storeAutoStop(withPausedTimeout(autoStop, text))}
            />
            <p className="text-xs text-gray-600 dark:text-gray-400">{t('recording.settings.autoStopInfo')}</p>
          </>
        ) : null}
      </Card>

      <Card title={t('settings.recordings.devicesTitle')} description={t('settings.recordings.devicesDescription')}>
        <div className="grid gap-3 sm:grid-cols-2">
          <DeviceSelect
            label={t('settings.recordings.microphone')}
            devices={inputs}
            value={prefs.preferred_mic_device ?? null}
            disabled={devicesBusy}
            onChange={(mic) => void changeDevices(mic, prefs.preferred_system_device ?? null)}
          />
          <DeviceSelect
            label={t('settings.recordings.systemAudio')}
            devices={outputs}
            value={prefs.preferred_system_device ?? null}
            disabled={devicesBusy}
            onChange={(system) => void changeDevices(prefs.preferred_mic_device ?? null, system)}
          />
        </div>
      </Card>
    </>
  );
}

function MinutesField(props: { label: string; description: string; value: number; min: number; disabled: boolean; onCommit: (text: string) => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(String(props.value));
  useEffect(() => setText(String(props.value)), [props.value]);
  return (
    <label className="block">
      <span className="text-sm font-medium">{props.label}</span>
      <span className="block text-sm text-gray-600 dark:text-gray-400">{props.description}</span>
      <span className="mt-1 flex items-center gap-2">
        <input
          type="number"
          min={props.min}
          max={99}
          className={`${inputClass} w-24`}
          value={text}
          disabled={props.disabled}
          onChange={(e) => setText(e.target.value)}
          onBlur={() => props.onCommit(text)}
          onKeyDown={(e) => e.key === 'Enter' && props.onCommit(text)}
        />
        <span className="text-sm">{t('settings.recordings.minutes')}</span>
      </span>
    </label>
  );
}

function DeviceSelect(props: { label: string; devices: AudioDevice[]; value: string | null; disabled: boolean; onChange: (name: string | null) => void }) {
  const { t } = useTranslation();
  const names = props.devices.map((d) => d.name);
  if (props.value && !names.includes(props.value)) names.unshift(props.value);
  return (
    <label className="block text-sm font-medium">
      {props.label}
      <select className={`${inputClass} mt-1`} disabled={props.disabled} value={props.value ?? ''} onChange={(e) => props.onChange(e.target.value || null)}>
        <option value="">{t('settings.recordings.defaultDevice')}</option>
        {names.map((name) => (
          <option key={name} value={name}>
            {name}
          </option>
        ))}
      </select>
    </label>
  );
}
