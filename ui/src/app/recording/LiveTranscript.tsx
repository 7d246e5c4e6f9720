// The live transcript of the meeting being recorded, one line per turn.
import { useTranslation } from 'react-i18next';
import { speakerLabel } from '../../lib/bridge/speakers';
import { useRecordingState } from './RecordingStateProvider';

export function LiveTranscript({ meetingId }: { meetingId: string }) {
  const { t } = useTranslation();
  const { liveTranscriptsByMeetingId, isRecording, activeRecordingMeetingId } = useRecordingState();
  const segments = liveTranscriptsByMeetingId[meetingId] ?? [];
  const recordingThis = isRecording && activeRecordingMeetingId === meetingId;
  if (!recordingThis && segments.length === 0) return null;
  return (
    <section data-live-transcript aria-label={t('recording.liveTranscript')} className="space-y-3">
      <h2 className="text-sm font-semibold uppercase tracking-wide text-gray-500">{t('recording.liveTranscript')}</h2>
      {segments.length === 0 ? (
        <p className="text-sm text-gray-500">{t('recording.waitingForSpeech')}</p>
      ) : (
        <ol className="space-y-2">
          {segments.map((segment) => (
            <li key={segment.id} data-live-line className="rounded-lg bg-white/70 px-3 py-2 dark:bg-gray-900/60">
              <span data-speaker className="mr-2 text-xs font-semibold text-indigo-700 dark:text-indigo-300">
                {segment.speaker_id ? speakerLabel(segment.speaker_id, {}, t) : t('recording.unknownSpeaker')}
              </span>
              <span className="text-xs text-gray-500">{segment.timestamp}</span>
              <p className="text-gray-900 dark:text-gray-100">{segment.text}</p>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
