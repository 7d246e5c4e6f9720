// Offers to record when a meeting application starts using the microphone:
// once per page life, until the application lets go or "Not now" snoozes it.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText } from '../../lib/bridge';
import { useBridgeEvent } from '../../lib/bridge/subscription';
import { isRecording } from '../../lib/commands/recording';
import { useRecordingState } from './RecordingStateProvider';

const LOG = '[MeetingDetectionBridge]';
export const DETECTION_TOAST = 'meeting-detected';
export const SNOOZE_MS = 3600000;

export const MEETING_APPS: Record<string, string> = {
  zoom: 'Zoom',
  teams: 'Microsoft Teams',
  whatsapp: 'WhatsApp',
  lark: 'Lark',
  facetime: 'FaceTime',
  webex: 'Webex',
  discord: 'Discord',
  slack_huddle: 'Slack',
};

interface Detection {
  apps?: { name?: string }[];
  kind?: string;
}

async function recordingRuns(): Promise<boolean> {
  try {
    return await isRecording();
  } catch {
    return false;
  }
}

export function MeetingDetectionBridge() {
  const { t, i18n } = useTranslation();
  const { startRecording } = useRecordingState();
  const prompt = useRef({ prompted: false, snoozedUntil: null as number | null });

  useBridgeEvent<Detection | null>(
    'meeting-detected',
    async ({ payload }) => {
      const state = prompt.current;
      if (state.prompted || (state.snoozedUntil !== null && Date.now() < state.snoozedUntil)) return;
      if (await recordingRuns()) return;
      state.prompted = true;
      const known = payload?.kind ? MEETING_APPS[payload.kind] : undefined;
      const app = known ?? payload?.apps?.[0]?.name;
      const start = async () => {
        if (await recordingRuns()) return;
        const time = new Date().toLocaleTimeString(i18n.language, { hour: 'numeric', minute: '2-digit' });
        const meetingName = known
          ? t('meetingDetection.meetingName', { app: known, time })
          : t('meetingDetection.genericMeetingName', { time });
        try {
          await startRecording({ meetingName });
        } catch (error) {
          toast.error(t('meetingDetection.startFailed'), { description: errorText(error) });
        }
      };
      // A system notification of this kind is not among the native types; the in-page prompt carries it.
      toast(t('meetingDetection.toastTitle'), {
        id: DETECTION_TOAST,
        description: app ? t('meetingDetection.toastBody', { app }) : t('meetingDetection.toastBodyGeneric'),
        duration: 30000,
        action: { label: t('meetingDetection.startRecording'), onClick: () => void start() },
        cancel: {
          label: t('meetingDetection.notNow'),
          onClick: () => {
            state.snoozedUntil = Date.now() + SNOOZE_MS;
          },
        },
      });
    },
    LOG,
  );

  useBridgeEvent<unknown>(
    'meeting-audio-ended',
    () => {
      prompt.current.prompted = false;
      toast.dismiss(DETECTION_TOAST);
    },
    LOG,
  );
  return null;
}
