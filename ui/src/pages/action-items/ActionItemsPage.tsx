import { PagePlaceholder } from '../PagePlaceholder';

export default function ActionItemsPage() {
  return <PagePlaceholder page="action-items" titleKey="actionItems.title" />;
}
