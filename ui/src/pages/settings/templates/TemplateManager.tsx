// The template manager: the templates in groups on the left, the editor of the
// open template on the right, sections reordered by dragging.
import { closestCenter, DndContext, KeyboardSensor, PointerSensor, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, sortableKeyboardCoordinates, verticalListSortingStrategy } from '@dnd-kit/sortable';
import * as Dialog from '@radix-ui/react-dialog';
import { Plus, Star, X } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText } from '../../../lib/bridge';
import {
  createTemplate,
  deleteTemplate,
  getTemplate,
  listTemplates,
  updateTemplate,
  type TemplateBody,
  type TemplateListEntry,
} from '../../../lib/commands/summaryTemplates';
import { buttonClass, dangerButtonClass, inputClass, primaryButtonClass } from '../controls';
import { ConfirmDialog } from './ConfirmDialog';
import { SectionCard } from './SectionCard';
import { canSave, groupTemplates, isDirty, moveSection, newSection, withSectionIds } from './templateRules';

const TOAST = { duration: 4000 };
const EMPTY: TemplateBody = { name: '', description: '', sections: [] };

export interface TemplateManagerProps {
  open: boolean;
  onClose: () => void;
  mode?: 'create' | 'edit' | 'browse';
  templateId?: string | null;
  /** A caller that wants the new template gets it and the dialog closes. */
  onCreated?: (template: { id: string; name: string }) => void;
}

type Guard = { reason: 'close' | 'continue'; then: () => void } | null;

export function TemplateManager({ open, onClose, mode = 'browse', templateId = null, onCreated }: TemplateManagerProps) {
  const { t } = useTranslation();
  const [templates, setTemplates] = useState<TemplateListEntry[]>([]);
  const [listError, setListError] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [draft, setDraft] = useState<TemplateBody>(EMPTY);
  const [original, setOriginal] = useState<TemplateBody | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [guard, setGuard] = useState<Guard>(null);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 6 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );

  const loadList = useCallback(async () => {
    try {
      const list = await listTemplates();
      setTemplates(list);
      setListError(null);
      return list;
    } catch {
      setListError(t('settings.templates.loadFailed'));
      return [];
    }
  }, [t]);

  const openTemplate = useCallback(
    async (id: string) => {
      try {
        const body = withSectionIds(await getTemplate(id));
        setSelectedId(id);
        setDraft(body);
        setOriginal(body);
        setNotice(null);
      } catch {
        setNotice(t('settings.templates.loadOneFailed'));
      }
    },
    [t],
  );

  const startNew = () => {
    setSelectedId(null);
    setDraft(EMPTY);
    setOriginal(null);
    setNotice(null);
  };

  const openFirst = async (list: readonly TemplateListEntry[]) => {
    if (list.length > 0) await openTemplate(list[0].id);
    else startNew();
  };

  useEffect(() => {
    if (!open) return;
    void loadList().then((list) => {
      if (templateId && mode !== 'browse') return openTemplate(templateId);
      if (mode === 'create') return startNew();
      return openFirst(list);
    });
    // Only on opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const dirty = isDirty(draft, original);
  const guarded = (reason: 'close' | 'continue', then: () => void) => (dirty ? setGuard({ reason, then }) : then());

  const save = async () => {
    setSaving(true);
    setNotice(null);
    const body: TemplateBody = { name: draft.name.trim(), description: draft.description.trim(), sections: draft.sections };
    try {
      if (selectedId) {
        await updateTemplate(selectedId, body);
        toast.success(t('settings.templates.updated', { name: body.name }), TOAST);
        await loadList();
        await openTemplate(selectedId);
      } else {
        const id = await createTemplate(body);
        toast.success(t('settings.templates.created', { name: body.name }), TOAST);
        if (onCreated) {
          onCreated({ id, name: body.name });
          onClose();
          return;
        }
        await loadList();
        await openTemplate(id);
      }
    } catch (error) {
      const text = errorText(error) || t('settings.templates.saveFailed');
      setNotice(text);
      toast.error(text, TOAST);
    } finally {
      setSaving(false);
    }
  };

  const cancel = async () => {
    if (!selectedId) {
      await openFirst(templates);
      toast(t('settings.templates.newDiscarded'), TOAST);
    } else {
      await openTemplate(selectedId);
      toast(t('settings.templates.changesUndone'), TOAST);
    }
  };

  const remove = async () => {
    setConfirmDelete(false);
    if (!selectedId) return;
    try {
      await deleteTemplate(selectedId);
      toast.success(t('settings.templates.deletedNamed', { name: draft.name || t('settings.templates.template') }), TOAST);
      await openFirst(await loadList());
    } catch {
      toast.error(t('settings.templates.deleteFailed'), TOAST);
    }
  };

  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (over && active.id !== over.id) setDraft((d) => ({ ...d, sections: moveSection(d.sections, String(active.id), String(over.id)) }));
  };

  const groups = groupTemplates(templates);
  const groupList: [string, TemplateListEntry[]][] = [
    ['settings.templates.favorites', groups.favorites],
    ['settings.templates.myTemplates', groups.custom],
    ['settings.templates.builtinTemplates', groups.builtin],
  ];

  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && guarded('close', onClose)}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/50" />
        <Dialog.Content
          data-template-manager
          aria-describedby={undefined}
          className="fixed left-1/2 top-1/2 z-50 flex h-[min(800px,90vh)] w-[min(1200px,95vw)] -translate-x-1/2 -translate-y-1/2 flex-col rounded-lg bg-white shadow-xl dark:bg-gray-900"
        >
          <header className="flex items-center border-b border-gray-200 p-4 dark:border-gray-700">
            <Dialog.Title className="flex-1 text-lg font-semibold">{t('settings.templates.managerTitle')}</Dialog.Title>
            <button type="button" aria-label={t('common.close')} className="rounded p-1 hover:bg-gray-100 dark:hover:bg-gray-800" onClick={() => guarded('close', onClose)}>
              <X className="h-4 w-4" aria-hidden />
            </button>
          </header>
          {listError ? <div className="m-4 rounded-md bg-red-50 p-3 text-sm text-red-700">{listError}</div> : null}
          <div className="flex min-h-0 flex-1">
            <aside className="w-[320px] shrink-0 overflow-y-auto border-r border-gray-200 p-3 dark:border-gray-700">
              <button type="button" className={`${primaryButtonClass} w-full justify-center`} onClick={() => guarded('continue', startNew)}>
                <Plus className="h-4 w-4" aria-hidden />
                {t('settings.templates.newTemplate')}
              </button>
              {groupList.map(([label, entries]) =>
                entries.length === 0 ? null : (
                  <div key={label} className="mt-4">
                    <div className="px-2 text-xs font-semibold uppercase text-gray-500">{t(label)}</div>
                    {entries.map((entry) => (
                      <button
                        key={entry.id}
                        type="button"
                        data-template-entry={entry.id}
                        aria-current={entry.id === selectedId}
                        onClick={() => entry.id !== selectedId && guarded('continue', () => void openTemplate(entry.id))}
                        className={`mt-1 flex w-full items-center justify-between rounded-md px-2 py-1.5 text-left text-sm ${entry.id === selectedId ? 'bg-blue-50 text-blue-700 dark:bg-blue-950' : 'hover:bg-gray-100 dark:hover:bg-gray-800'}`}
                      >
                        <span className="truncate">{entry.name}</span>
                        <Star className={`h-3.5 w-3.5 ${entry.isFavorite ? 'fill-yellow-400 text-yellow-500' : 'text-gray-400'}`} aria-hidden />
                      </button>
                    ))}
                  </div>
                ),
              )}
            </aside>
            <div className="flex min-w-0 flex-1 flex-col">
              <div className="flex-1 space-y-3 overflow-y-auto p-4">
                {notice ? <div className="rounded-md bg-red-50 p-3 text-sm text-red-700">{notice}</div> : null}
                <input
                  className={inputClass}
                  aria-label={t('settings.templates.name')}
                  placeholder={t('settings.templates.name')}
                  value={draft.name}
                  onChange={(event) => setDraft({ ...draft, name: event.target.value })}
                />
                <input
                  className={inputClass}
                  aria-label={t('settings.templates.descriptionPlaceholder')}
                  placeholder={t('settings.templates.descriptionPlaceholder')}
                  value={draft.description}
                  onChange={(event) => setDraft({ ...draft, description: event.target.value })}
                />
                <h4 className="text-sm font-semibold">{t('settings.templates.sections', { count: draft.sections.length })}</h4>
                {draft.sections.length === 0 ? <p className="text-sm text-gray-600">{t('settings.templates.noSections')}</p> : null}
                <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
                  <SortableContext items={draft.sections.map((s) => s.id!)} strategy={verticalListSortingStrategy}>
                    <div className="space-y-2">
                      {draft.sections.map((section, index) => (
                        <SectionCard
                          key={section.id}
                          section={section}
                          onChange={(next) => setDraft((d) => ({ ...d, sections: d.sections.map((s, i) => (i === index ? next : s)) }))}
                          onRemove={() => setDraft((d) => ({ ...d, sections: d.sections.filter((_, i) => i !== index) }))}
                        />
                      ))}
                    </div>
                  </SortableContext>
                </DndContext>
                <button type="button" className={buttonClass} onClick={() => setDraft((d) => ({ ...d, sections: [...d.sections, newSection()] }))}>
                  <Plus className="h-4 w-4" aria-hidden />
                  {t(draft.sections.length === 0 ? 'settings.templates.addFirstSection' : 'settings.templates.addSection')}
                </button>
              </div>
              <footer className="flex items-center gap-2 border-t border-gray-200 p-4 dark:border-gray-700">
                {selectedId ? (
                  <button type="button" className={dangerButtonClass} onClick={() => setConfirmDelete(true)}>
                    {t('settings.templates.deleteTemplate')}
                  </button>
                ) : null}
                <div className="flex-1" />
                <button type="button" className={buttonClass} onClick={() => void cancel()}>
                  {t('common.cancel')}
                </button>
                <button type="button" className={primaryButtonClass} disabled={!canSave(draft) || saving} onClick={() => void save()}>
                  {t(saving ? 'settings.saving' : 'settings.templates.saveTemplate')}
                </button>
              </footer>
            </div>
          </div>
          <ConfirmDialog
            open={confirmDelete}
            title={t('settings.templates.deleteTemplate')}
            body={t('settings.templates.deleteConfirm', { name: draft.name })}
            confirmLabel={t('settings.templates.deleteTemplate')}
            onCancel={() => setConfirmDelete(false)}
            onConfirm={() => void remove()}
          />
          <ConfirmDialog
            open={guard !== null}
            title={t('settings.templates.unsavedTitle')}
            body={t(guard?.reason === 'close' ? 'settings.templates.unsavedClose' : 'settings.templates.unsavedContinue')}
            confirmLabel={t('settings.templates.discardChanges')}
            onCancel={() => setGuard(null)}
            onConfirm={() => {
              const then = guard?.then;
              setGuard(null);
              then?.();
            }}
          />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
