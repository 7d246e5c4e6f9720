// The recording controls of the meeting page, shown while its meeting records.
import { Pause, Play, Settings2, Square } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { logFailure } from '../../lib/bridge';
import { trackClick } from './analytics';
import { LevelBars } from './LevelBars';
import { useRecordingState } from './RecordingStateProvider';

const LOG = '[RecordingControls]';

export function RecordingControls({ meetingId, onDeviceSettings }: { meetingId: string; onDeviceSettings?: () => void }) {
  const { t } = useTranslation();
  const { isRecording, isPaused, isStopping, activeRecordingMeetingId, stopRecording, pauseRecording, resumeRecording } =
    useRecordingState();
  const [busy, setBusy] = useState<'pause' | 'resume' | null>(null);
  if (!isRecording || activeRecordingMeetingId !== meetingId) return null;

  const stop = () => {
    trackClick('stop_recording', 'meeting_details');
    stopRecording().catch((error: unknown) => logFailure(LOG, 'Stop failed', error));
  };
  const togglePause = () => {
    const resuming = isPaused;
    setBusy(resuming ? 'resume' : 'pause');
    trackClick(resuming ? 'resume_recording' : 'pause_recording', 'meeting_details');
    (resuming ? resumeRecording() : pauseRecording())
      .catch((error: unknown) => logFailure(LOG, resuming ? 'Resume failed' : 'Pause failed', error))
      .finally(() => setBusy(null));
  };
  const pauseTitle =
    busy === 'pause'
      ? t('recording.pausing')
      : busy === 'resume'
        ? t('recording.resuming')
        : isPaused
          ? t('recording.resumeRecording')
          : t('recording.pauseRecording');
  return (
    <div data-recording-controls className="flex items-center gap-3 rounded-full border border-gray-200 bg-white px-3 py-2 shadow-sm dark:border-gray-700 dark:bg-gray-900">
      <button
        type="button"
        onClick={stop}
        disabled={isStopping}
        title={isStopping ? t('recording.stopping') : t('recording.stopRecording')}
        aria-label={isStopping ? t('recording.stopping') : t('recording.stopRecording')}
        className={`flex h-10 w-10 items-center justify-center rounded-full bg-red-600 text-white ring-4 disabled:opacity-60 ${
          isPaused ? 'ring-amber-300' : 'ring-red-200'
        }`}
      >
        <Square size={16} fill="currentColor" />
      </button>
      <button
        type="button"
        onClick={togglePause}
        disabled={busy !== null || isStopping}
        title={pauseTitle}
        aria-label={pauseTitle}
        className="flex h-9 w-9 items-center justify-center rounded-full border border-gray-300 disabled:opacity-60 dark:border-gray-600"
      >
        {isPaused ? <Play size={16} /> : <Pause size={16} />}
      </button>
      <LevelBars paused={isPaused} />
      <button
        type="button"
        disabled
        onClick={onDeviceSettings}
        title={t('recording.deviceSettingsLocked')}
        aria-label={t('recording.deviceSettingsLocked')}
        className="flex h-9 w-9 items-center justify-center rounded-full text-gray-400"
      >
        <Settings2 size={16} />
      </button>
    </div>
  );
}
