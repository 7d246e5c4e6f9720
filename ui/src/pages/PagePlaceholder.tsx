// The frame of a page whose content is built separately: its title only.
import { useTranslation } from 'react-i18next';

export function PagePlaceholder({ page, titleKey }: { page: string; titleKey: string }) {
  const { t } = useTranslation();
  return (
    <section data-page={page} className="px-8 pt-12">
      <h1 className="text-2xl font-semibold text-gray-900 dark:text-gray-100">{t(titleKey)}</h1>
    </section>
  );
}
