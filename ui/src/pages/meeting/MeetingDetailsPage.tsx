import { useSearchParams } from 'react-router';
import { MeetingRecordingPanel } from '../../app/recording/MeetingRecordingPanel';
import { PagePlaceholder } from '../PagePlaceholder';

export default function MeetingDetailsPage() {
  const [params] = useSearchParams();
  const id = params.get('id');
  return (
    <>
      <PagePlaceholder page="meeting-details" titleKey="meeting.title" />
      {id && <div className="px-8"><MeetingRecordingPanel meetingId={id} /></div>}
    </>
  );
}
