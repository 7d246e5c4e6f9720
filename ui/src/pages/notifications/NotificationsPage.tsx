import { PagePlaceholder } from '../PagePlaceholder';

export default function NotificationsPage() {
  return <PagePlaceholder page="notifications" titleKey="notifications.title" />;
}
