import { PagePlaceholder } from '../PagePlaceholder';

export default function MeetingDetailsPage() {
  return <PagePlaceholder page="meeting-details" titleKey="meeting.title" />;
}
