// Shown in a dictation card whose cloud records could not be reached.
import { useTranslation } from 'react-i18next';

export function CloudNotice() {
  const { t } = useTranslation();
  return (
    <p role="status" className="rounded-md border border-dashed border-amber-300 bg-amber-50 px-3 py-2 text-sm text-amber-900 dark:border-amber-700 dark:bg-amber-950/40 dark:text-amber-100">
      {t('dictation.page.unreachable')}
    </p>
  );
}
