// Reads a timetable screenshot through the schedule import and creates the
// classes the user keeps.
import * as Dialog from '@radix-ui/react-dialog';
import { ImageUp } from 'lucide-react';
import { useState, type DragEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../lib/bridge';
import { importScheduleFromImage, saveApiKeyOnly } from '../../lib/commands/school';
import { getSchoolDefaultReminderMinutes } from '../../lib/storage/localKeys';
import { useSchoolMode } from './SchoolModeContext';
import { addDays, groupImport, localDay, scheduleSummary, shadesOf, type ImportClass } from './schedule';

export const IMAGE_TYPES: Record<string, string> = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', webp: 'image/webp' };
const ACCEPTED = new Set(Object.values(IMAGE_TYPES));

/** The image type of a file: its own type when picked, else by its extension. */
export function imageTypeOf(file: { name: string; type: string }): string | null {
  if (ACCEPTED.has(file.type)) return file.type;
  return IMAGE_TYPES[file.name.split('.').pop()?.toLowerCase() ?? ''] ?? null;
}

const dataUrlOf = (file: File) =>
  new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('unreadable'));
    reader.readAsDataURL(file);
  });

export function ImportDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t } = useTranslation();
  const { createClass, activeTerm, activeSchool } = useSchoolMode();
  const [image, setImage] = useState<{ bytes: Uint8Array; type: string; url: string } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [needsKey, setNeedsKey] = useState(false);
  const [key, setKey] = useState('');
  const [busy, setBusy] = useState<string | null>(null);
  const [found, setFound] = useState<ImportClass[] | null>(null);
  const today = localDay(new Date());
  const [startsOn, setStartsOn] = useState(today);
  const [endsOn, setEndsOn] = useState(activeTerm?.endsOn ?? addDays(today, 90));
  const [reminder, setReminder] = useState(getSchoolDefaultReminderMinutes());

  const reset = () => {
    setImage(null);
    setError(null);
    setFound(null);
    setNeedsKey(false);
    setKey('');
  };

  const take = async (file: File) => {
    const type = imageTypeOf(file);
    if (!type) {
      setError(t('schoolMode.import.wrongType'));
      return;
    }
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      // The page's content policy admits data addresses for images, not blobs.
      setImage({ bytes, type, url: await dataUrlOf(file) });
      setError(null);
    } catch (failure) {
      setError(`${t('schoolMode.import.readFailed')}${errorText(failure)}`);
    }
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (file) void take(file);
  };

  const extract = async () => {
    if (!image) return;
    setBusy(t('schoolMode.import.extracting'));
    setError(null);
    try {
      const typed = key.trim();
      if (typed) await saveApiKeyOnly('google', typed);
      const entries = await importScheduleFromImage(Array.from(image.bytes), image.type, typed || null);
      setFound(groupImport(entries));
    } catch (failure) {
      const message = errorText(failure);
      if (message.toLowerCase().includes('api key')) setNeedsKey(true);
      setError(message);
    } finally {
      setBusy(null);
    }
  };

  const create = async () => {
    if (!found) return;
    const chosen = found.filter((c) => c.selected);
    const failed: string[] = [];
    for (const [index, cls] of chosen.entries()) {
      setBusy(t('schoolMode.import.creating', { done: index, total: chosen.length }));
      try {
        await createClass({
          name: cls.name,
          instructor: cls.instructor.trim() || null,
          location: cls.location.trim() || null,
          color: cls.color,
          startsOn,
          endsOn,
          weeklySlots: cls.slots,
          reminderMinutesBefore: reminder,
          termId: activeTerm?.id ?? null,
          schoolId: activeSchool?.id ?? null,
        });
      } catch (failure) {
        console.warn('[ImportDialog] Failed to create class:', failure);
        failed.push(cls.name);
      }
    }
    setBusy(null);
    if (failed.length === 0) {
      reset();
      onOpenChange(false);
    } else setError(t('schoolMode.import.createFailed', { count: failed.length, names: failed.join(', ') }));
  };

  const selectedCount = found?.filter((c) => c.selected).length ?? 0;
  const field = 'rounded border border-gray-200 px-2 py-1 text-sm dark:border-gray-700 dark:bg-gray-800';
  return (
    <Dialog.Root
      open={open}
      onOpenChange={(next) => {
        if (!next) reset();
        onOpenChange(next);
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/30" />
        <Dialog.Content data-import-dialog className="fixed left-1/2 top-1/2 z-50 max-h-[85vh] w-[560px] -translate-x-1/2 -translate-y-1/2 overflow-y-auto rounded-xl bg-white p-5 shadow-xl dark:bg-gray-900">
          <Dialog.Title className="text-lg font-semibold text-gray-900 dark:text-gray-100">{found ? t('schoolMode.import.reviewTitle') : t('schoolMode.import.title')}</Dialog.Title>
          <Dialog.Description className="sr-only">{t('schoolMode.import.dropHere')}</Dialog.Description>
          {!found ? (
            <div className="mt-4 flex flex-col gap-3">
              <label
                data-drop-zone
                onDragOver={(e) => e.preventDefault()}
                onDrop={onDrop}
                className="flex cursor-pointer flex-col items-center gap-2 rounded-lg border-2 border-dashed border-gray-300 p-6 text-center text-sm text-gray-500 hover:border-indigo-400 dark:border-gray-700"
              >
                {image ? <img src={image.url} alt="" className="max-h-48 rounded" /> : <ImageUp size={28} aria-hidden />}
                <span>{t('schoolMode.import.dropHere')}</span>
                <span className="text-xs">{t('schoolMode.import.types')}</span>
                <input type="file" accept="image/png,image/jpeg,image/webp" className="hidden" onChange={(e) => e.target.files?.[0] && void take(e.target.files[0])} />
              </label>
              {needsKey && (
                <div>
                  <input type="password" className={`${field} w-full`} placeholder={t('schoolMode.import.apiKey')} aria-label={t('schoolMode.import.apiKey')} value={key} onChange={(e) => setKey(e.target.value)} />
                  <p className="mt-1 text-xs text-gray-500">{t('schoolMode.importApiKeyHint')}</p>
                </div>
              )}
              <button type="button" disabled={!image || !!busy} className="self-end rounded-md bg-indigo-600 px-3 py-1.5 text-sm text-white disabled:opacity-50" onClick={extract}>
                {busy ?? t('schoolMode.import.extract')}
              </button>
            </div>
          ) : (
            <div className="mt-4 flex flex-col gap-3">
              <div className="flex flex-wrap gap-2 text-sm">
                <label className="flex items-center gap-1">
                  {t('schoolMode.form.startsOn')}
                  <input type="date" className={field} value={startsOn} onChange={(e) => setStartsOn(e.target.value)} />
                </label>
                <label className="flex items-center gap-1">
                  {t('schoolMode.form.endsOn')}
                  <input type="date" className={field} value={endsOn} onChange={(e) => setEndsOn(e.target.value)} />
                </label>
                <label className="flex items-center gap-1">
                  {t('schoolMode.form.reminder')}
                  <input type="number" min={0} max={120} className={`${field} w-16`} value={reminder} onChange={(e) => setReminder(Math.max(0, Number(e.target.value) || 0))} />
                </label>
              </div>
              <div className="flex items-center justify-between text-sm">
                <span>{t('schoolMode.import.found', { count: found.length })}</span>
                <button
                  type="button"
                  className="text-indigo-600 hover:underline"
                  onClick={() => setFound(found.map((c) => ({ ...c, selected: selectedCount !== found.length })))}
                >
                  {selectedCount === found.length ? t('schoolMode.import.deselectAll') : t('schoolMode.import.selectAll')}
                </button>
              </div>
              <ul className="flex flex-col gap-1">
                {found.map((cls, i) => (
                  <li key={i} data-import-class={cls.name} className="flex items-center gap-2 rounded border border-gray-100 px-2 py-1.5 dark:border-gray-800">
                    <input type="checkbox" aria-label={cls.name} checked={cls.selected} onChange={() => setFound(found.map((c, j) => (j === i ? { ...c, selected: !c.selected } : c)))} />
                    <span className="h-3 w-3 rounded-full" style={{ background: shadesOf(cls.color).fill }} />
                    <input className={`${field} flex-1`} aria-label={t('schoolMode.form.name')} value={cls.name} onChange={(e) => setFound(found.map((c, j) => (j === i ? { ...c, name: e.target.value } : c)))} />
                    <span className="text-xs text-gray-500">{scheduleSummary(cls.slots)}</span>
                  </li>
                ))}
              </ul>
              <div className="flex justify-between">
                <button type="button" className="text-sm text-gray-600 hover:underline" onClick={() => setFound(null)}>
                  {t('schoolMode.back')}
                </button>
                <button type="button" disabled={selectedCount === 0 || !!busy} className="rounded-md bg-indigo-600 px-3 py-1.5 text-sm text-white disabled:opacity-50" onClick={create}>
                  {busy ?? t('schoolMode.import.create', { count: selectedCount })}
                </button>
              </div>
            </div>
          )}
          {error && (
            <p role="alert" className="mt-3 text-sm text-red-600">
              {error}
            </p>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
