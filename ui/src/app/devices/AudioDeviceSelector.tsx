// Choice of the microphone and the system-audio device by name; the host
// decides what a choice is used for.
import { RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { Trans, useTranslation } from 'react-i18next';
import { logFailure } from '../../lib/bridge';
import { subscribe } from '../../lib/bridge/subscription';
import { getAudioDevices, stopAudioLevelMonitoring, type AudioDevice } from '../../lib/commands/recording';
import { trackEvent } from '../services';
import { deviceCategory, isBluetoothName } from './deviceCategory';

const LOG = '[AudioDeviceSelector]';

export interface DeviceSelection {
  micDevice: string | null;
  systemDevice: string | null;
}

interface Props {
  selection: DeviceSelection;
  onChange: (selection: DeviceSelection) => void;
  disabled?: boolean;
}

function track(event: string, name: string, otherSet: boolean, otherKey: string) {
  trackEvent(event, {
    device_name: name,
    device_category: deviceCategory(name),
    is_bluetooth: String(name !== 'default' && isBluetoothName(name)),
    [otherKey]: String(otherSet),
  }).catch((error: unknown) => logFailure(LOG, `Failed to record ${event}`, error));
}

interface DeviceSelectProps {
  label: string;
  defaultLabel: string;
  emptyNote: string;
  devices: AudioDevice[];
  value: string | null;
  disabled: boolean;
  onChoose: (value: string) => void;
}

function DeviceSelect({ label, defaultLabel, emptyNote, devices, value, disabled, onChoose }: DeviceSelectProps) {
  return (
    <div>
      <label className="block text-sm">
        {label}
        <select
          className="mt-1 w-full rounded-lg border border-gray-300 bg-white px-2 py-1.5 text-sm disabled:opacity-60 dark:border-gray-600 dark:bg-gray-900"
          disabled={disabled}
          value={value ?? 'default'}
          onChange={(e) => onChoose(e.target.value)}
        >
          <option value="default">{defaultLabel}</option>
          {devices.map((d) => (
            <option key={d.name} value={d.name}>
              {d.name}
            </option>
          ))}
        </select>
      </label>
      {devices.length === 0 && <p className="mt-1 text-xs text-gray-500">{emptyNote}</p>}
    </div>
  );
}

export function AudioDeviceSelector({ selection, onChange, disabled = false }: Props) {
  const { t } = useTranslation();
  const [devices, setDevices] = useState<AudioDevice[]>([]);
  const [loading, setLoading] = useState(true);
  const [refreshing, setRefreshing] = useState(false);
  const [failed, setFailed] = useState(false);
  const levels = useRef(new Map<string, unknown>());
  const monitoring = useRef(false);

  const load = useCallback(async () => {
    try {
      const list = await getAudioDevices();
      console.info('Fetched audio devices:', list);
      setDevices(list);
      setFailed(false);
    } catch (error) {
      logFailure(LOG, 'Failed to load audio devices', error);
      setFailed(true);
    }
  }, []);

  useEffect(() => {
    void load().finally(() => setLoading(false));
    const unsubscribe = subscribe<{ levels?: { device_name: string }[] }>('audio-levels', ({ payload }) => {
      for (const level of payload?.levels ?? []) levels.current.set(level.device_name, level);
    });
    return () => {
      unsubscribe();
      if (monitoring.current)
        stopAudioLevelMonitoring().catch((error: unknown) => logFailure(LOG, 'Failed to stop level monitoring', error));
    };
  }, [load]);

  const refresh = async () => {
    setRefreshing(true);
    await load();
    setRefreshing(false);
  };

  const mics = devices.filter((d) => d.device_type === 'Input');
  const outputs = devices.filter((d) => d.device_type === 'Output');

  const chooseMic = (value: string) => {
    onChange({ ...selection, micDevice: value === 'default' ? null : value });
    track('microphone_selected', value, selection.systemDevice !== null, 'has_system_audio');
  };
  const chooseSystem = (value: string) => {
    onChange({ ...selection, systemDevice: value === 'default' ? null : value });
    track('system_audio_selected', value, selection.micDevice !== null, 'has_microphone');
  };

  if (loading) return <div data-device-selector-loading className="h-32 animate-pulse rounded-lg bg-gray-100 dark:bg-gray-800" />;

  return (
    <div data-device-selector className="space-y-4">
      <div className="flex items-center justify-between">
        <h3 className="text-sm font-semibold">{t('devices.audioDevices')}</h3>
        <button
          type="button"
          onClick={() => void refresh()}
          disabled={disabled || refreshing}
          aria-label={t('devices.refresh')}
          className="rounded p-1 text-gray-500 disabled:opacity-50"
        >
          <RefreshCw size={14} className={refreshing ? 'animate-spin' : ''} />
        </button>
      </div>
      {failed && <p className="text-sm text-red-600">{t('devices.failedLoadDevices')}</p>}
      <DeviceSelect
        label={t('devices.microphone')}
        defaultLabel={t('devices.defaultMicrophone')}
        emptyNote={t('devices.noMicDevicesFound')}
        devices={mics}
        value={selection.micDevice}
        disabled={disabled}
        onChoose={chooseMic}
      />
      <DeviceSelect
        label={t('devices.systemAudio')}
        defaultLabel={t('devices.defaultSystemAudio')}
        emptyNote={t('devices.noSystemAudioDevicesFound')}
        devices={outputs}
        value={selection.systemDevice}
        disabled={disabled}
        onChoose={chooseSystem}
      />
      <div className="space-y-1 text-xs text-gray-500">
        <p>
          <Trans i18nKey="devices.microphoneInfo" components={{ b: <strong /> }} />
        </p>
        <p>
          <Trans i18nKey="devices.systemAudioInfo" components={{ b: <strong /> }} />
        </p>
        {mics.length > 0 && (
          <p>
            <Trans i18nKey="devices.testMicTip" components={{ b: <strong /> }} />
          </p>
        )}
      </div>
    </div>
  );
}
