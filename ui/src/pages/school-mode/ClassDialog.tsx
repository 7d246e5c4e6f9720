// Creates or edits one class: its texts, colour, optional school, term and
// course, term dates, reminder and weekly times.
import * as Dialog from '@radix-ui/react-dialog';
import { Plus, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../lib/bridge';
import { getSchoolDefaultReminderMinutes, setSchoolDefaultReminderMinutes } from '../../lib/storage/localKeys';
import { academicFields, resolveAcademic } from './academic';
import { useSchoolMode } from './SchoolModeContext';
import { addDays, CLASS_COLORS, COLOR_SHADES, endForStart, formProblem, localDay, WEEKDAY_LABELS, type SchoolClass, type WeeklySlot } from './schedule';

const DEFAULT_SLOT: WeeklySlot = { weekday: 1, start: '10:00', end: '10:50' };

export function ClassDialog({ editing, onClose }: { editing: SchoolClass | 'new'; onClose: () => void }) {
  const { t } = useTranslation();
  const { createClass, updateClass, activeTerm, activeSchool } = useSchoolMode();
  const existing = editing === 'new' ? null : editing;
  const today = localDay(new Date());
  const [name, setName] = useState(existing?.name ?? '');
  const [instructor, setInstructor] = useState(existing?.instructor ?? '');
  const [location, setLocation] = useState(existing?.location ?? '');
  const [color, setColor] = useState(existing?.color ?? 'blue');
  const [startsOn, setStartsOn] = useState(existing?.startsOn ?? today);
  const [endsOn, setEndsOn] = useState(existing?.endsOn ?? activeTerm?.endsOn ?? addDays(today, 90));
  const [reminder, setReminder] = useState(String(existing?.reminderMinutesBefore ?? getSchoolDefaultReminderMinutes()));
  // A new class starts at the active school and term; an edit starts blank.
  const [schoolText, setSchoolText] = useState(existing ? '' : (activeSchool?.name ?? ''));
  const [termText, setTermText] = useState(existing ? '' : (activeTerm?.label ?? ''));
  const [courseText, setCourseText] = useState('');
  const [slots, setSlots] = useState<WeeklySlot[]>(existing?.weeklySlots.length ? existing.weeklySlots : [DEFAULT_SLOT]);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const problem = formProblem({ name, startsOn, endsOn, slots });

  const setSlot = (index: number, change: Partial<WeeklySlot>) =>
    setSlots((list) =>
      list.map((slot, i) => {
        if (i !== index) return slot;
        const next = { ...slot, ...change };
        if (change.start !== undefined) next.end = endForStart(change.start, list[0]);
        return next;
      }),
    );

  const save = async () => {
    if (problem) return;
    setSaving(true);
    setError(null);
    const minutes = Math.min(120, Math.max(0, Number.parseInt(reminder, 10) || 0));
    setSchoolDefaultReminderMinutes(minutes);
    const ids = await resolveAcademic(
      { school: schoolText, term: termText, course: courseText, instructor },
      { school: activeSchool, term: activeTerm },
      { startsOn, endsOn },
    );
    const input = {
      name: name.trim(),
      instructor: instructor.trim() || null,
      location: location.trim() || null,
      color,
      startsOn,
      endsOn,
      weeklySlots: slots,
      reminderMinutesBefore: minutes,
      ...academicFields(ids, activeSchool, !existing),
    };
    try {
      if (existing) await updateClass(existing.id, input);
      else await createClass(input);
      onClose();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  const field = 'w-full rounded border border-gray-200 px-2 py-1.5 text-sm dark:border-gray-700 dark:bg-gray-800 dark:text-gray-100';
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/30" />
        <Dialog.Content data-class-dialog className="fixed left-1/2 top-1/2 z-50 max-h-[85vh] w-[520px] -translate-x-1/2 -translate-y-1/2 overflow-y-auto rounded-xl bg-white p-5 shadow-xl dark:bg-gray-900">
          <Dialog.Title className="text-lg font-semibold text-gray-900 dark:text-gray-100">{existing ? t('schoolMode.form.editTitle') : t('schoolMode.form.newTitle')}</Dialog.Title>
          <Dialog.Description className="sr-only">{t('schoolMode.form.name')}</Dialog.Description>
          <div className="mt-4 flex flex-col gap-3">
            <input autoFocus className={field} placeholder={t('schoolMode.form.name')} aria-label={t('schoolMode.form.name')} value={name} onChange={(e) => setName(e.target.value)} />
            <div className="flex gap-1.5" role="radiogroup" aria-label={t('schoolMode.form.color')}>
              {CLASS_COLORS.map((c) => (
                <button
                  key={c}
                  type="button"
                  role="radio"
                  aria-checked={color === c}
                  aria-label={c}
                  className={`h-6 w-6 rounded-full ${color === c ? 'ring-2 ring-offset-2' : ''}`}
                  style={{ background: COLOR_SHADES[c].fill }}
                  onClick={() => setColor(c)}
                />
              ))}
            </div>
            <input className={field} placeholder={t('schoolMode.form.instructor')} aria-label={t('schoolMode.form.instructor')} value={instructor} onChange={(e) => setInstructor(e.target.value)} />
            <input className={field} placeholder={t('schoolMode.form.location')} aria-label={t('schoolMode.form.location')} value={location} onChange={(e) => setLocation(e.target.value)} />
            <fieldset className="flex flex-col gap-2">
              <legend className="mb-1 text-xs font-medium text-gray-600 dark:text-gray-300">{t('schoolMode.form.academic')}</legend>
              <input className={field} placeholder={t('schoolMode.form.school')} aria-label={t('schoolMode.form.school')} value={schoolText} onChange={(e) => setSchoolText(e.target.value)} />
              <div className="grid grid-cols-2 gap-2">
                {(
                  [
                    ['schoolMode.form.term', termText, setTermText],
                    ['schoolMode.form.course', courseText, setCourseText],
                  ] as const
                ).map(([key, value, set]) => (
                  <input
                    key={key}
                    className={`${field} disabled:opacity-50`}
                    placeholder={t(key)}
                    aria-label={t(key)}
                    disabled={!schoolText.trim()}
                    value={value}
                    onChange={(e) => set(e.target.value)}
                  />
                ))}
              </div>
            </fieldset>
            <div className="grid grid-cols-3 gap-2 text-xs text-gray-600 dark:text-gray-300">
              <label>
                {t('schoolMode.form.startsOn')}
                <input type="date" className={field} value={startsOn} onChange={(e) => setStartsOn(e.target.value)} />
              </label>
              <label>
                {t('schoolMode.form.endsOn')}
                <input type="date" className={field} value={endsOn} onChange={(e) => setEndsOn(e.target.value)} />
              </label>
              <label>
                {t('schoolMode.form.reminder')}
                <input type="number" min={0} max={120} className={field} value={reminder} onChange={(e) => setReminder(e.target.value)} />
              </label>
            </div>
            <div className="flex flex-col gap-2">
              {slots.map((slot, i) => (
                <div key={i} data-slot={i} className="flex items-center gap-2">
                  <select aria-label={t('schoolMode.form.weekday')} className={field} value={slot.weekday} onChange={(e) => setSlot(i, { weekday: Number(e.target.value) })}>
                    {WEEKDAY_LABELS.map((label, d) => (
                      <option key={d} value={d}>
                        {t(`schoolMode.weekday.${d}`, { defaultValue: label })}
                      </option>
                    ))}
                  </select>
                  <input type="time" aria-label={t('schoolMode.week.start')} className={field} value={slot.start} onChange={(e) => setSlot(i, { start: e.target.value })} />
                  <input type="time" aria-label={t('schoolMode.week.end')} className={field} value={slot.end} onChange={(e) => setSlot(i, { end: e.target.value })} />
                  <button type="button" aria-label={t('schoolMode.form.removeTime')} disabled={slots.length === 1} className="text-gray-400 hover:text-red-600 disabled:opacity-30" onClick={() => setSlots(slots.filter((_, j) => j !== i))}>
                    <Trash2 size={14} />
                  </button>
                </div>
              ))}
              <button
                type="button"
                className="flex items-center gap-1 self-start text-sm text-indigo-600 hover:underline"
                onClick={() => setSlots([...slots, { weekday: 1, start: '10:00', end: endForStart('10:00', slots[0]) }])}
              >
                <Plus size={14} />
                {t('schoolMode.form.addTime')}
              </button>
            </div>
            {problem && <p className="text-sm text-amber-700">{t(problem)}</p>}
            {error && (
              <p role="alert" className="text-sm text-red-600">
                {error}
              </p>
            )}
            <div className="flex justify-end gap-2">
              <Dialog.Close className="rounded-md px-3 py-1.5 text-sm text-gray-700 hover:bg-gray-100 dark:text-gray-200 dark:hover:bg-gray-800">{t('common.cancel')}</Dialog.Close>
              <button type="button" disabled={!!problem || saving} className="rounded-md bg-indigo-600 px-3 py-1.5 text-sm text-white disabled:opacity-50" onClick={save}>
                {saving ? t('schoolMode.form.saving') : existing ? t('schoolMode.form.save') : t('schoolMode.form.create')}
              </button>
            </div>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
