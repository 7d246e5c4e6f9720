// Where classes are kept: the list, the class dialog, the week view, the
// delete dialog and the import from a timetable screenshot.
import * as Dialog from '@radix-ui/react-dialog';
import { ArrowLeft, CalendarDays, ImageUp, Pencil, Plus, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { ClassDialog } from './ClassDialog';
import { ImportDialog } from './ImportDialog';
import { useSchoolMode } from './SchoolModeContext';
import { scheduleSummary, shadesOf, type SchoolClass } from './schedule';
import { WeekView } from './WeekView';

function DeleteDialog({ target, onClose }: { target: SchoolClass; onClose: () => void }) {
  const { t } = useTranslation();
  const { deleteClass } = useSchoolMode();
  const [running, setRunning] = useState(false);
  const remove = async (deleteFolder: boolean) => {
    setRunning(true);
    try {
      await deleteClass(target.id, { deleteFolder });
      onClose();
    } catch (error) {
      console.warn('[SchoolModePage] Delete failed', error);
    } finally {
      setRunning(false);
    }
  };
  return (
    <Dialog.Root open onOpenChange={(open) => !open && !running && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/30" />
        <Dialog.Content className="fixed left-1/2 top-1/2 z-50 w-[440px] -translate-x-1/2 -translate-y-1/2 rounded-xl bg-white p-5 shadow-xl dark:bg-gray-900">
          <Dialog.Title className="text-lg font-semibold text-gray-900 dark:text-gray-100">{t('schoolMode.delete.title')}</Dialog.Title>
          <Dialog.Description className="mt-2 text-sm text-gray-600 dark:text-gray-300">{t('schoolMode.delete.text', { name: target.name })}</Dialog.Description>
          <p className="mt-2 text-xs text-gray-500">{t('schoolMode.delete.folderNote')}</p>
          <div className="mt-4 flex justify-end gap-2">
            <button type="button" disabled={running} className="rounded-md px-3 py-1.5 text-sm text-gray-700 hover:bg-gray-100 dark:text-gray-200" onClick={onClose}>
              {t('common.cancel')}
            </button>
            <button type="button" disabled={running} className="rounded-md border border-red-200 px-3 py-1.5 text-sm text-red-700" onClick={() => remove(false)}>
              {t('schoolMode.delete.classOnly')}
            </button>
            <button type="button" disabled={running} className="rounded-md bg-red-600 px-3 py-1.5 text-sm text-white" onClick={() => remove(true)}>
              {t('schoolMode.delete.withFolder')}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export default function SchoolModePage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const location = useLocation();
  const { enabled, classes, loading, error, onboardingState, activeSchool, openOnboarding, completeOnboarding } = useSchoolMode();
  const [editing, setEditing] = useState<SchoolClass | 'new' | null>(null);
  const [deleting, setDeleting] = useState<SchoolClass | null>(null);
  const [importing, setImporting] = useState(false);
  const [week, setWeek] = useState(false);

  // The wizard can ask for the import or a new class on arrival.
  useEffect(() => {
    const state = location.state as { openImport?: boolean; openManual?: boolean } | null;
    if (!state?.openImport && !state?.openManual) return;
    if (state.openImport) setImporting(true);
    if (state.openManual) setEditing('new');
    navigate(location.pathname + location.search, { replace: true, state: null });
  }, [location, navigate]);

  const dayLabel = (d: number) => t(`schoolMode.weekday.${d}`);
  const button = 'inline-flex items-center gap-1 rounded-md px-2.5 py-1.5 text-sm disabled:opacity-50';
  return (
    <section data-page="school-mode" className="mx-auto max-w-5xl px-8 pb-16 pt-12">
      <header className="mb-6 flex items-center gap-3">
        <button type="button" aria-label={t('schoolMode.back')} className="rounded p-1 text-gray-500 hover:bg-gray-100 dark:hover:bg-gray-800" onClick={() => navigate(-1)}>
          <ArrowLeft size={18} />
        </button>
        <h1 className="text-2xl font-semibold text-gray-900 dark:text-gray-100">{t('schoolMode.title')}</h1>
      </header>
      {!enabled ? (
        <div data-school-off className="rounded-xl border border-gray-200 bg-white/80 p-6 text-center dark:border-gray-800 dark:bg-gray-900/60">
          <h2 className="text-lg font-medium text-gray-900 dark:text-gray-100">{t('schoolMode.off.title')}</h2>
          <p className="mt-1 text-sm text-gray-500">{t('schoolMode.off.text')}</p>
          <button type="button" className="mt-4 rounded-md bg-indigo-600 px-3 py-1.5 text-sm text-white" onClick={() => navigate('/settings')}>
            {t('schoolMode.off.openSettings')}
          </button>
        </div>
      ) : (
        <>
          {onboardingState === 'skipped' && !activeSchool && (
            <div data-resume-banner className="mb-4 flex items-center gap-3 rounded-lg bg-indigo-50 px-4 py-2 text-sm text-indigo-900 dark:bg-indigo-950/40 dark:text-indigo-100">
              <span className="flex-1">{t('schoolMode.resumeBanner.body')}</span>
              <button type="button" className="font-medium hover:underline" onClick={openOnboarding}>
                {t('schoolMode.resumeBanner.resume')}
              </button>
              <button type="button" aria-label={t('schoolMode.resumeBanner.dismiss')} className="text-indigo-400" onClick={completeOnboarding}>
                ×
              </button>
            </div>
          )}
          <div className="mb-3 flex items-center gap-2">
            <h2 className="flex-1 text-base font-medium text-gray-800 dark:text-gray-100">{week ? t('schoolMode.week.title') : t('schoolMode.yourClasses')}</h2>
            <button type="button" disabled={classes.length === 0} className={`${button} hover:bg-gray-100 dark:hover:bg-gray-800`} onClick={() => setWeek(!week)}>
              <CalendarDays size={14} />
              {week ? t('schoolMode.yourClasses') : t('schoolMode.openWeekView')}
            </button>
            <button type="button" className={`${button} hover:bg-gray-100 dark:hover:bg-gray-800`} onClick={() => setImporting(true)}>
              <ImageUp size={14} />
              {t('schoolMode.importFromImage')}
            </button>
            <button type="button" className={`${button} bg-indigo-600 text-white`} onClick={() => setEditing('new')}>
              <Plus size={14} />
              {t('schoolMode.newClass')}
            </button>
          </div>
          {error && (
            <p role="alert" className="mb-3 rounded bg-red-50 px-3 py-2 text-sm text-red-700 dark:bg-red-950/40 dark:text-red-200">
              {error}
            </p>
          )}
          {loading && classes.length === 0 ? (
            <p className="text-sm text-gray-500">{t('schoolMode.loading')}</p>
          ) : classes.length === 0 ? (
            <div className="grid grid-cols-2 gap-3">
              <button type="button" className="rounded-xl border border-dashed border-gray-300 p-6 text-sm text-gray-600 hover:border-indigo-400 dark:border-gray-700 dark:text-gray-300" onClick={() => setImporting(true)}>
                {t('schoolMode.tiles.import')}
              </button>
              <button type="button" className="rounded-xl border border-dashed border-gray-300 p-6 text-sm text-gray-600 hover:border-indigo-400 dark:border-gray-700 dark:text-gray-300" onClick={() => setEditing('new')}>
                {t('schoolMode.tiles.manual')}
              </button>
            </div>
          ) : week ? (
            <WeekView />
          ) : (
            <ul className="divide-y divide-gray-100 rounded-lg border border-gray-200 bg-white/80 dark:divide-gray-800 dark:border-gray-800 dark:bg-gray-900/60">
              {classes.map((cls) => (
                <li key={cls.id} data-class={cls.name} className="flex items-center gap-3 px-4 py-3">
                  <span className="h-3 w-3 rounded-full" style={{ background: shadesOf(cls.color).fill }} />
                  <span className="min-w-0 flex-1">
                    <span className="block text-sm font-medium text-gray-900 dark:text-gray-100">{cls.name}</span>
                    <span className="block text-xs text-gray-500">{scheduleSummary(cls.weeklySlots, dayLabel) ?? t('schoolMode.noSchedule')}</span>
                  </span>
                  <button type="button" aria-label={t('schoolMode.edit')} className="text-gray-400 hover:text-gray-700" onClick={() => setEditing(cls)}>
                    <Pencil size={14} />
                  </button>
                  <button type="button" aria-label={t('schoolMode.delete.title')} className="text-gray-400 hover:text-red-600" onClick={() => setDeleting(cls)}>
                    <Trash2 size={14} />
                  </button>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
      {editing && <ClassDialog editing={editing} onClose={() => setEditing(null)} />}
      {deleting && <DeleteDialog target={deleting} onClose={() => setDeleting(null)} />}
      <ImportDialog
        open={importing}
        onOpenChange={setImporting}
      />
    </section>
  );
}
