import { PagePlaceholder } from '../PagePlaceholder';

export default function SettingsPage() {
  return <PagePlaceholder page="settings" titleKey="settings.title" />;
}
