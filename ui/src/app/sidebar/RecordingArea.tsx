// The recording controls at the foot of the sidebar.
import * as Switch from '@radix-ui/react-switch';
import * as Tooltip from '@radix-ui/react-tooltip';
import { Lock, Mic, Pause, Play, Settings2, Square } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { logFailure } from '../../lib/bridge';
import { AudioDeviceSelector } from '../devices/AudioDeviceSelector';
import { trackClick } from '../recording/analytics';
import { LevelBars } from '../recording/LevelBars';
import { useRecordingState } from '../recording/RecordingStateProvider';
import { useDeviceOffline } from '../services';
import { PlainDialog } from './dialogs';
import { languageBadge } from './languages';
import { LanguagePicker, useTranscriptLanguage } from './LanguagePicker';
import { useSidebar } from './SidebarProvider';

function Tip({ text, children }: { text: string; children: ReactNode }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content side="top" className="z-50 max-w-64 rounded-md bg-gray-900 px-2 py-1 text-xs text-white">
          {text}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

export function RecordingArea() {
  const { t } = useTranslation();
  const offline = useDeviceOffline();
  const { handleRecordingToggle, audioDevices: devices, setAudioDevices: setDevices } = useSidebar();
  const { isRecording, isPaused, isStopping, hasActiveRecording, isPrivate, setIsPrivate, pauseRecording, resumeRecording } =
    useRecordingState();
  const [language, setLanguage] = useTranscriptLanguage();
  const [devicesOpen, setDevicesOpen] = useState(false);
  const [busy, setBusy] = useState<'pause' | 'resume' | null>(null);
  const active = isRecording || hasActiveRecording;

  const togglePause = () => {
    const resuming = isPaused;
    setBusy(resuming ? 'resume' : 'pause');
    trackClick(resuming ? 'resume_recording' : 'pause_recording', 'sidebar');
    (resuming ? resumeRecording() : pauseRecording())
      .catch((error: unknown) => logFailure('[Sidebar]', resuming ? 'Resume failed' : 'Pause failed', error))
      .finally(() => setBusy(null));
  };

  const closeDevices = () => {
    const names = [devices.micDevice, devices.systemDevice].map((name) => name ?? t('sidebar.defaultDevice')).join(', ');
    toast.success(t('sidebar.audioDevicesUpdated'), { description: t('sidebar.audioDevicesDescription', { devices: names }) });
    setDevicesOpen(false);
  };

  if (active)
    return (
      <div data-recording-area="recording" className="flex items-center gap-2 px-3 py-3">
        <Tip text={isStopping ? t('sidebar.stopping') : t('sidebar.stopRecording')}>
          <button
            type="button"
            onClick={handleRecordingToggle}
            disabled={isStopping}
            aria-label={isStopping ? t('sidebar.stopping') : t('sidebar.stopRecording')}
            className={`flex h-10 w-10 items-center justify-center rounded-full bg-red-600 text-white ring-4 disabled:opacity-60 ${isPaused ? 'ring-amber-300' : 'ring-red-200'}`}
          >
            <Square size={14} fill="currentColor" />
          </button>
        </Tip>
        <Tip
          text={
            busy === 'pause' ? t('sidebar.pausing') : busy === 'resume' ? t('sidebar.resuming') : isPaused ? t('sidebar.resumeRecording') : t('sidebar.pauseRecording')
          }
        >
          <button
            type="button"
            onClick={togglePause}
            disabled={busy !== null || isStopping}
            aria-label={isPaused ? t('sidebar.resumeRecording') : t('sidebar.pauseRecording')}
            className="flex h-9 w-9 items-center justify-center rounded-full border border-gray-300 disabled:opacity-60 dark:border-gray-600"
          >
            {isPaused ? <Play size={14} /> : <Pause size={14} />}
          </button>
        </Tip>
        <LevelBars paused={isPaused} />
        <Tip text={t('sidebar.deviceSettingsLocked')}>
          <span className="ml-auto text-gray-400" aria-label={t('sidebar.deviceSettingsLocked')}>
            <Lock size={14} />
          </span>
        </Tip>
        <span className="text-xs font-semibold text-gray-600 dark:text-gray-300">{languageBadge(language)}</span>
      </div>
    );

  return (
    <div data-recording-area="idle" className="space-y-2 px-3 py-3">
      <div className="flex items-center gap-2">
        <button
          type="button"
          onClick={handleRecordingToggle}
          className="flex h-10 flex-1 items-center justify-center gap-2 rounded-xl bg-gray-900 text-sm font-semibold text-white shadow hover:bg-gray-800 dark:bg-gray-100 dark:text-gray-900"
        >
          <Mic size={16} />
          {t('sidebar.startRecording')}
        </button>
        <Tip text={t('sidebar.audioDeviceSettings')}>
          <button
            type="button"
            aria-label={t('sidebar.audioDeviceSettings')}
            onClick={() => setDevicesOpen(true)}
            className="flex h-9 w-9 items-center justify-center rounded-lg border border-gray-300 dark:border-gray-600"
          >
            <Settings2 size={14} />
          </button>
        </Tip>
        <LanguagePicker code={language} onChange={setLanguage} disabled={active} />
      </div>
      {!offline && (
        <Tip text={isPrivate ? t('sidebar.privateTooltipOn') : t('sidebar.privateTooltipOff')}>
          <label className="flex items-center gap-2 text-xs text-gray-600 dark:text-gray-300">
            <Switch.Root
              checked={isPrivate}
              onCheckedChange={setIsPrivate}
              aria-label={t('sidebar.private')}
              className="relative h-4 w-7 rounded-full bg-gray-300 data-[state=checked]:bg-indigo-600"
            >
              <Switch.Thumb className="block h-3 w-3 translate-x-0.5 rounded-full bg-white transition-transform data-[state=checked]:translate-x-3.5" />
            </Switch.Root>
            {isPrivate ? t('sidebar.privateOn') : t('sidebar.private')}
          </label>
        </Tip>
      )}
      <PlainDialog open={devicesOpen} onClose={() => setDevicesOpen(false)} title={t('sidebar.audioDeviceSettings')}>
        <AudioDeviceSelector selection={devices} onChange={setDevices} disabled={active} />
        <div className="mt-4 flex justify-end">
          <button type="button" onClick={closeDevices} className="rounded-lg bg-gray-900 px-3 py-1.5 text-sm font-medium text-white dark:bg-gray-100 dark:text-gray-900">
            {t('sidebar.done')}
          </button>
        </div>
      </PlainDialog>
    </div>
  );
}
