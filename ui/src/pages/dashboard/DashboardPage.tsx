import { PagePlaceholder } from '../PagePlaceholder';

export default function DashboardPage() {
  return <PagePlaceholder page="dashboard" titleKey="dashboard.title" />;
}
