// The Templates tab: every summary template with its favourite star, and the
// template manager for creating and editing.
import { Plus, Star } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText } from '../../../lib/bridge';
import { deleteTemplate, listTemplates, setTemplateFavorite, type TemplateListEntry } from '../../../lib/commands/summaryTemplates';
import { buttonClass, Card, dangerButtonClass, primaryButtonClass } from '../controls';
import type { SettingsAccount } from '../settingsAccount';
import { ConfirmDialog } from './ConfirmDialog';
import { TemplateManager, type TemplateManagerProps } from './TemplateManager';

export function TemplatesTab({ account }: { account: SettingsAccount }) {
  const { t } = useTranslation();
  const [templates, setTemplates] = useState<TemplateListEntry[] | null>(null);
  const [manager, setManager] = useState<Pick<TemplateManagerProps, 'mode' | 'templateId'> | null>(null);
  const [deleting, setDeleting] = useState<TemplateListEntry | null>(null);

  const load = useCallback(async () => {
    try {
      setTemplates(await listTemplates());
    } catch {
      setTemplates([]);
      toast.error(t('settings.templates.loadFailed'));
    }
  }, [t]);

  useEffect(() => {
    void load();
  }, [load]);

  const toggleFavorite = async (entry: TemplateListEntry) => {
    try {
      await setTemplateFavorite(entry.id, !entry.isFavorite);
      toast.success(t(entry.isFavorite ? 'settings.templates.removedFavorite' : 'settings.templates.addedFavorite'));
      await load();
      void account.syncSettingsToCloud();
    } catch {
      toast.error(t('settings.templates.favoriteFailed'));
    }
  };

  const askDelete = (entry: TemplateListEntry) => {
    if (entry.isBuiltin) return void toast.error(t('settings.templates.cannotDeleteBuiltin'));
    setDeleting(entry);
  };

  const remove = async (entry: TemplateListEntry) => {
    setDeleting(null);
    try {
      await deleteTemplate(entry.id);
      toast.success(t('settings.templates.deleted'));
      await load();
      void account.syncSettingsToCloud();
    } catch (error) {
      toast.error(errorText(error) || t('settings.templates.deleteFailed'));
    }
  };

  return (
    <>
      <Card
        title={t('settings.templates.title')}
        description={t('settings.templates.description')}
        action={
          <button type="button" className={primaryButtonClass} onClick={() => setManager({ mode: 'create', templateId: null })}>
            <Plus className="h-4 w-4" aria-hidden />
            {t('settings.templates.newTemplate')}
          </button>
        }
      >
        {templates === null ? (
          <p className="text-sm text-gray-600">{t('settings.templates.loading')}</p>
        ) : templates.length === 0 ? (
          <div className="text-center">
            <p className="text-sm text-gray-600">{t('settings.templates.noneFound')}</p>
            <button type="button" className={`${primaryButtonClass} mt-2`} onClick={() => setManager({ mode: 'create', templateId: null })}>
              {t('settings.templates.createFirst')}
            </button>
          </div>
        ) : (
          <ul className="divide-y divide-gray-200 dark:divide-gray-700">
            {templates.map((entry) => (
              <li key={entry.id} data-template-row={entry.id} className="flex items-center gap-3 py-3">
                <div className="min-w-0 flex-1">
                  <div className="flex items-center gap-2">
                    <span className="font-medium">{entry.name}</span>
                    <span className="rounded bg-gray-100 px-1.5 py-0.5 text-xs dark:bg-gray-800">
                      {t(entry.isBuiltin ? 'settings.templates.badgeDefault' : 'settings.templates.badgeCustom')}
                    </span>
                  </div>
                  <div className="truncate text-sm text-gray-600 dark:text-gray-400">{entry.description}</div>
                </div>
                <button
                  type="button"
                  aria-label={t(entry.isFavorite ? 'settings.templates.unfavorite' : 'settings.templates.favorite')}
                  aria-pressed={entry.isFavorite}
                  onClick={() => void toggleFavorite(entry)}
                >
                  <Star className={`h-4 w-4 ${entry.isFavorite ? 'fill-yellow-400 text-yellow-500' : 'text-gray-400'}`} aria-hidden />
                </button>
                {!entry.isBuiltin || account.isDeveloper ? (
                  <button type="button" className={buttonClass} onClick={() => setManager({ mode: 'edit', templateId: entry.id })}>
                    {t('settings.templates.edit')}
                  </button>
                ) : null}
                {!entry.isBuiltin ? (
                  <button type="button" className={dangerButtonClass} onClick={() => askDelete(entry)}>
                    {t('settings.templates.delete')}
                  </button>
                ) : null}
              </li>
            ))}
          </ul>
        )}
      </Card>
      <Card title={t('settings.templates.aboutTitle')} description={t('settings.templates.aboutBody')} />
      <TemplateManager
        open={manager !== null}
        mode={manager?.mode}
        templateId={manager?.templateId}
        onClose={() => {
          setManager(null);
          void load();
          void account.syncSettingsToCloud();
        }}
      />
      <ConfirmDialog
        open={deleting !== null}
        title={t('settings.templates.deleteTemplate')}
        body={t('settings.templates.deleteConfirm', { name: deleting?.name })}
        confirmLabel={t('settings.templates.delete')}
        onCancel={() => setDeleting(null)}
        onConfirm={() => deleting && void remove(deleting)}
      />
    </>
  );
}
