// The warning before an automatic pause, with its countdown.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { logFailure } from '../../lib/bridge';
import { useRecordingState } from './RecordingStateProvider';

export function AutoPauseBanner() {
  const { t } = useTranslation();
  const { autoPauseState, handleAutoPauseKeepRecording, handleAutoPauseStopNow } = useRecordingState();
  const [busy, setBusy] = useState(false);
  if (!autoPauseState.showAutoPauseBanner) return null;
  const run = (action: () => Promise<void>) => {
    setBusy(true);
    action()
      .catch((error: unknown) => logFailure('[AutoPauseBanner]', 'Action failed', error))
      .finally(() => setBusy(false));
  };
  return (
    <div
      role="alert"
      data-auto-pause-banner
      className="fixed left-1/2 top-10 z-50 flex -translate-x-1/2 items-center gap-4 rounded-xl border border-amber-300 bg-amber-50 px-4 py-3 shadow-lg dark:border-amber-700 dark:bg-amber-950"
    >
      <div>
        <p className="font-semibold text-amber-900 dark:text-amber-100">{t('autoPause.noActivity')}</p>
        <p className="text-sm text-amber-800 dark:text-amber-200">
          {t('autoPause.willPause')} <span className="tabular-nums">({autoPauseState.countdownSecondsRemaining ?? 0})</span>
        </p>
      </div>
      <button type="button" disabled={busy} onClick={() => run(handleAutoPauseStopNow)} className="rounded-lg border border-amber-400 px-3 py-1.5 text-sm">
        {t('autoPause.stop')}
      </button>
      <button type="button" disabled={busy} onClick={() => run(handleAutoPauseKeepRecording)} className="rounded-lg bg-amber-600 px-3 py-1.5 text-sm text-white">
        {t('autoPause.keepRecording')}
      </button>
    </div>
  );
}
