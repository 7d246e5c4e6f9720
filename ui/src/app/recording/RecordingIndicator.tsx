// The floating button at the top right of the content frame while a
// recording runs and the user is elsewhere than its meeting page.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { useRecordingDurations, useRecordingState } from './RecordingStateProvider';

export function formatMinutesSeconds(seconds: number | null): string {
  const whole = Math.max(0, Math.floor(seconds ?? 0));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

function useDelayedVisibility(shouldShow: boolean): boolean {
  const [visible, setVisible] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setVisible(shouldShow), shouldShow ? 200 : 100);
    return () => clearTimeout(timer);
  }, [shouldShow]);
  return visible;
}

export function RecordingIndicator() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const location = useLocation();
  const { isRecording, isPaused, activeRecordingMeetingId } = useRecordingState();
  const { activeDuration } = useRecordingDurations();
  const onOwnPage =
    location.pathname === '/meeting-details' && new URLSearchParams(location.search).get('id') === activeRecordingMeetingId;
  const present = isRecording && Boolean(activeRecordingMeetingId);
  const visible = useDelayedVisibility(present && !onOwnPage);
  if (!present) return null;
  return (
    <button
      type="button"
      data-recording-indicator
      data-visible={visible}
      onClick={() => navigate(`/meeting-details?id=${activeRecordingMeetingId}`)}
      className={`absolute right-4 top-9 z-40 flex items-center gap-2 rounded-full px-3 py-1.5 text-sm font-medium shadow-md transition-opacity ${
        visible ? 'opacity-100' : 'pointer-events-none opacity-0'
      } ${isPaused ? 'border border-amber-300 bg-white text-amber-700' : 'bg-red-600 text-white'}`}
    >
      <span className={`h-2 w-2 rounded-full ${isPaused ? 'bg-amber-500' : 'animate-pulse bg-white'}`} />
      <span>{isPaused ? t('recording.indicatorPaused') : t('recording.indicatorRecording')}</span>
      <span className="tabular-nums">{formatMinutesSeconds(activeDuration)}</span>
      <span aria-hidden>→</span>
    </button>
  );
}
