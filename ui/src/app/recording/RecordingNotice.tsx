// The notice after a start: remind the user to tell the participants.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { logFailure } from '../../lib/bridge';
import { openKnownStore } from '../../lib/storage/storeFiles';
import { trackClick } from './analytics';

const KEY = 'show_recording_notification';

export async function shouldShowRecordingNotice(): Promise<boolean> {
  try {
    const store = await openKnownStore('preferences');
    return (await store.get(KEY)) !== false;
  } catch (error) {
    logFailure('[RecordingBridge]', 'Failed to read the notice preference', error);
    return true;
  }
}

export function RecordingNotice({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const [dontShow, setDontShow] = useState(false);
  const acknowledge = async () => {
    if (dontShow) {
      try {
        const store = await openKnownStore('preferences');
        await store.set(KEY, false);
        await store.save();
      } catch (error) {
        logFailure('[RecordingBridge]', 'Failed to store the notice preference', error);
      }
    }
    trackClick('recording_notification_acknowledged', 'toast');
    onClose();
  };
  return (
    <div data-recording-notice className="w-80 rounded-xl border border-gray-200 bg-white p-4 shadow-lg dark:border-gray-700 dark:bg-gray-900">
      <div className="flex items-start justify-between gap-2">
        <p className="font-semibold text-gray-900 dark:text-gray-100">{t('recordingNotification.title')}</p>
        <button type="button" aria-label={t('common.close')} onClick={onClose} className="text-gray-500">
          ×
        </button>
      </div>
      <p className="mt-1 text-sm text-gray-600 dark:text-gray-300">{t('recordingNotification.message')}</p>
      <label className="mt-3 flex items-center gap-2 text-sm text-gray-700 dark:text-gray-300">
        <input type="checkbox" checked={dontShow} onChange={(e) => setDontShow(e.target.checked)} />
        {t('recordingNotification.dontShowAgain')}
      </label>
      <button
        type="button"
        onClick={() => void acknowledge()}
        className="mt-3 w-full rounded-lg bg-gray-900 px-3 py-2 text-sm font-medium text-white dark:bg-gray-100 dark:text-gray-900"
      >
        {t('recordingNotification.notified')}
      </button>
    </div>
  );
}
