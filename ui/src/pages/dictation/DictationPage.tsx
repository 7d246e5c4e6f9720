import { PagePlaceholder } from '../PagePlaceholder';

export default function DictationPage() {
  return <PagePlaceholder page="dictation" titleKey="dictation.title" />;
}
