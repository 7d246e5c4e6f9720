// The global entry point of a start from the interface: the navigation to the
// new meeting, the recording-start notice and the messages for failed starts.
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import { errorText, logFailure } from '../../lib/bridge';
import { subscribe } from '../../lib/bridge/subscription';
import { setLastRecordingError } from '../../lib/storage/localKeys';
import { trackClick } from './analytics';
import { defaultMeetingName } from './names';
import { RecordingNotice, shouldShowRecordingNotice } from './RecordingNotice';
import { useRecordingState } from './RecordingStateProvider';
import { startErrorMessage } from './startErrors';

/** Devices a caller may choose; absent or null takes the system's defaults. */
export interface StartDevices {
  micDeviceName?: string | null;
  systemDeviceName?: string | null;
}

declare global {
  interface Window {
    handleRecordingStart?: (devices?: StartDevices) => Promise<void>;
    handleRecordingStop?: () => Promise<void>;
  }
}

const LOG = '[RecordingBridge]';
/** Set by the tray before it asks the page to start a recording. */
export const AUTO_START_KEY = 'autoStartRecording';

export function RecordingBridge() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { startRecording, stopRecording } = useRecordingState();
  const latest = useRef({ t, navigate, startRecording, stopRecording });
  latest.current = { t, navigate, startRecording, stopRecording };

  useEffect(() => {
    const handleRecordingStart = async (devices: StartDevices = {}) => {
      const { t, navigate, startRecording } = latest.current;
      const meetingName = defaultMeetingName();
      let first = true;
      const unsubscribe = subscribe<{ meeting_id?: string }>('recording-started', ({ payload }) => {
        if (!first || !payload?.meeting_id) return;
        first = false;
        unsubscribe();
        navigate(`/meeting-details?id=${payload.meeting_id}`);
      });
      try {
        await startRecording({ ...devices, meetingName });
        trackClick('start_recording', 'recording_bridge');
        if (await shouldShowRecordingNotice())
          toast.custom((id) => <RecordingNotice onClose={() => toast.dismiss(id)} />, { duration: 10000, position: 'bottom-right' });
      } catch (error) {
        unsubscribe();
        const text = errorText(error);
        try {
          setLastRecordingError({ message: text, at: new Date().toISOString() });
        } catch {
          // Diagnostics only.
        }
        const message = startErrorMessage(text);
        trackClick(message.click, 'recording_bridge');
        if (!message.titleKey) return;
        const description = message.description
          ? `${message.description}\n\n${t(message.descriptionKey ?? '')}`
          : t(message.descriptionKey ?? '');
        toast.error(t(message.titleKey), { description, duration: message.duration });
      }
    };
    const handleRecordingStop = async () => {
      try {
        await latest.current.stopRecording();
      } catch (error) {
        logFailure(LOG, 'Stop failed', error);
      }
    };
    window.handleRecordingStart = handleRecordingStart;
    window.handleRecordingStop = handleRecordingStop;
    try {
      if (window.sessionStorage.getItem(AUTO_START_KEY) === 'true') {
        window.sessionStorage.removeItem(AUTO_START_KEY);
        void handleRecordingStart();
      }
    } catch {
      // No session storage: nothing was asked for.
    }
    return () => {
      if (window.handleRecordingStart === handleRecordingStart) delete window.handleRecordingStart;
      if (window.handleRecordingStop === handleRecordingStop) delete window.handleRecordingStop;
    };
  }, []);
  return null;
}
