import { PagePlaceholder } from '../PagePlaceholder';

export default function SchoolModePage() {
  return <PagePlaceholder page="school-mode" titleKey="schoolMode.title" />;
}
