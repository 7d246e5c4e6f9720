// What the meeting page shows of a meeting while it is recorded: the title,
// the controls and the live transcript.
import { useTranslation } from 'react-i18next';
import { LiveTranscript } from './LiveTranscript';
import { RecordingControls } from './RecordingControls';
import { useRecordingState } from './RecordingStateProvider';

export function MeetingRecordingPanel({ meetingId }: { meetingId: string }) {
  const { t } = useTranslation();
  const { activeRecordingMeetingId, activeRecordingMeetingTitle, isRecording, isPrivate } = useRecordingState();
  const recordingThis = isRecording && activeRecordingMeetingId === meetingId;
  return (
    <div data-meeting-recording-panel className="space-y-4">
      {recordingThis && (
        <div className="flex items-center justify-between gap-4">
          <h1 className="text-xl font-semibold text-gray-900 dark:text-gray-100">
            {activeRecordingMeetingTitle ?? t('recording.newRecording')}
          </h1>
          <RecordingControls meetingId={meetingId} />
        </div>
      )}
      {recordingThis && isPrivate && <p className="text-sm text-gray-500">{t('recording.privateNoLiveTranscriptDescription')}</p>}
      <LiveTranscript meetingId={meetingId} />
    </div>
  );
}
