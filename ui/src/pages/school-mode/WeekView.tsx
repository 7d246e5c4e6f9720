// Seven days of occurrences on an hour grid; a block opens a menu to cancel
// or move that one occurrence.
import { ChevronLeft, ChevronRight } from 'lucide-react';
import { useEffect, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { getSchoolWeekStartsOn } from '../../lib/storage/localKeys';
import { useSchoolMode } from './SchoolModeContext';
import { addDays, endForStart, layoutDay, localDay, shadesOf, shownHours, weekRangeLabel, weekStartOf, type Occurrence } from './schedule';
import { schoolClock } from './SchoolModeContext';

export const HOUR_PX = 60;
const minutes = (time: string) => {
  const [h, m] = time.split(':').map(Number);
  return (h || 0) * 60 + (m || 0);
};

function OccurrenceMenu({ occurrence, at, close }: { occurrence: Occurrence; at: { x: number; y: number }; close: () => void }) {
  const { t } = useTranslation();
  const { cancelOccurrence, rescheduleOccurrence } = useSchoolMode();
  const [mode, setMode] = useState<'choose' | 'cancel' | 'move'>('choose');
  const [reason, setReason] = useState('');
  const [date, setDate] = useState(occurrence.date);
  const [start, setStart] = useState(occurrence.start);
  const [end, setEnd] = useState(occurrence.end);
  const [error, setError] = useState<string | null>(null);
  const run = async (work: () => Promise<void>) => {
    try {
      await work();
      close();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    }
  };
  const field = 'w-full rounded border border-gray-200 px-2 py-1 text-sm dark:border-gray-700 dark:bg-gray-800';
  return (
    <>
      <div className="fixed inset-0 z-40" onClick={close} />
      <div data-occurrence-menu role="menu" className="fixed z-50 w-56 rounded-lg border border-gray-200 bg-white p-2 shadow-lg dark:border-gray-700 dark:bg-gray-900" style={{ left: at.x, top: at.y }}>
        {mode === 'choose' && (
          <>
            <button type="button" role="menuitem" className="block w-full rounded px-2 py-1 text-left text-sm hover:bg-gray-100 dark:hover:bg-gray-800" onClick={() => setMode('cancel')}>
              {t('schoolMode.week.cancelClass')}
            </button>
            <button type="button" role="menuitem" className="block w-full rounded px-2 py-1 text-left text-sm hover:bg-gray-100 dark:hover:bg-gray-800" onClick={() => setMode('move')}>
              {t('schoolMode.week.reschedule')}
            </button>
          </>
        )}
        {mode === 'cancel' && (
          <div className="flex flex-col gap-2">
            <input className={field} placeholder={t('schoolMode.week.reason')} value={reason} onChange={(e) => setReason(e.target.value)} />
            <button
              type="button"
              className="rounded bg-red-600 px-2 py-1 text-sm text-white"
              onClick={() => run(() => cancelOccurrence(occurrence.classId, occurrence.originalDate, occurrence.slotIndex, reason.trim() || null))}
            >
              {t('schoolMode.week.confirmCancel')}
            </button>
          </div>
        )}
        {mode === 'move' && (
          <div className="flex flex-col gap-2">
            <input type="date" aria-label={t('schoolMode.week.date')} className={field} value={date} onChange={(e) => setDate(e.target.value)} />
            <input
              type="time"
              aria-label={t('schoolMode.week.start')}
              className={field}
              value={start}
              onChange={(e) => {
                setStart(e.target.value);
                setEnd(endForStart(e.target.value, { weekday: 0, start, end }));
              }}
            />
            <input type="time" aria-label={t('schoolMode.week.end')} className={field} value={end} onChange={(e) => setEnd(e.target.value)} />
            <button
              type="button"
              disabled={!date || !start || !end}
              className="rounded bg-indigo-600 px-2 py-1 text-sm text-white disabled:opacity-50"
              onClick={() =>
                run(() => rescheduleOccurrence({ classId: occurrence.classId, originalDate: occurrence.originalDate, slotIndex: occurrence.slotIndex, newDate: date, newStart: start, newEnd: end }))
              }
            >
              {t('schoolMode.week.reschedule')}
            </button>
          </div>
        )}
        {mode !== 'choose' && (
          <button type="button" className="mt-1 text-xs text-gray-500 hover:underline" onClick={() => setMode('choose')}>
            {t('schoolMode.back')}
          </button>
        )}
        {error && <p className="mt-1 text-xs text-red-600">{error}</p>}
      </div>
    </>
  );
}

export function WeekView() {
  const { t, i18n } = useTranslation();
  const { getOccurrencesInRange } = useSchoolMode();
  const [now, setNow] = useState(() => schoolClock.now());
  const [first, setFirst] = useState(() => weekStartOf(localDay(schoolClock.now()), getSchoolWeekStartsOn() === 0));
  const [menu, setMenu] = useState<{ occurrence: Occurrence; at: { x: number; y: number } } | null>(null);
  useEffect(() => {
    const timer = setInterval(() => setNow(schoolClock.now()), 60_000);
    return () => clearInterval(timer);
  }, []);
  const days = Array.from({ length: 7 }, (_, i) => addDays(first, i));
  const occurrences = getOccurrencesInRange(first, days[6]);
  const hours = shownHours(occurrences);
  const today = localDay(now);
  const nowMinutes = now.getHours() * 60 + now.getMinutes();
  const dayName = (day: string) => new Date(`${day}T12:00:00`).toLocaleDateString(i18n.language, { weekday: 'short' });
  const open = (occurrence: Occurrence) => (event: MouseEvent) => setMenu({ occurrence, at: { x: event.clientX, y: event.clientY } });
  return (
    <div data-week-view className="flex flex-col gap-3">
      <div className="flex items-center gap-2">
        <button type="button" aria-label={t('schoolMode.week.previous')} className="rounded p-1 hover:bg-gray-100 dark:hover:bg-gray-800" onClick={() => setFirst(addDays(first, -7))}>
          <ChevronLeft size={16} />
        </button>
        <button type="button" className="rounded px-2 py-1 text-sm hover:bg-gray-100 dark:hover:bg-gray-800" onClick={() => setFirst(weekStartOf(today, getSchoolWeekStartsOn() === 0))}>
          {t('schoolMode.week.today')}
        </button>
        <button type="button" aria-label={t('schoolMode.week.next')} className="rounded p-1 hover:bg-gray-100 dark:hover:bg-gray-800" onClick={() => setFirst(addDays(first, 7))}>
          <ChevronRight size={16} />
        </button>
        <span data-week-range className="text-sm font-medium text-gray-700 dark:text-gray-200">
          {weekRangeLabel(first)}
        </span>
      </div>
      <div className="grid" style={{ gridTemplateColumns: '48px repeat(7, 1fr)' }}>
        <span />
        {days.map((day) => (
          <span key={day} className={`pb-1 text-center text-xs font-medium ${day === today ? 'text-indigo-600' : 'text-gray-500'}`}>
            {dayName(day)} {Number(day.slice(8, 10))}
          </span>
        ))}
        <div className="relative" style={{ height: (hours.to - hours.from) * HOUR_PX }}>
          {Array.from({ length: hours.to - hours.from }, (_, i) => (
            <span key={i} className="absolute right-1 text-[10px] text-gray-400" style={{ top: i * HOUR_PX }}>
              {String(hours.from + i).padStart(2, '0')}:00
            </span>
          ))}
        </div>
        {days.map((day) => (
          <div key={day} data-day={day} className="relative border-l border-gray-100 dark:border-gray-800" style={{ height: (hours.to - hours.from) * HOUR_PX }}>
            {layoutDay(occurrences.filter((o) => o.date === day)).map(({ block, column, columns }) => {
              const top = ((minutes(block.start) - hours.from * 60) / 60) * HOUR_PX;
              const height = Math.max(((minutes(block.end) - minutes(block.start)) / 60) * HOUR_PX, 16);
              const shades = shadesOf(block.color);
              const times = `${block.start}–${block.end}`;
              return (
                <button
                  key={`${block.classId}-${block.originalDate}-${block.slotIndex}`}
                  type="button"
                  data-occurrence={block.className}
                  data-rescheduled={block.isRescheduled}
                  title={`${block.className} — ${times}${block.location ? ` · ${block.location}` : ''}`}
                  className={`absolute overflow-hidden rounded px-1 text-left text-[11px] ${block.isRescheduled ? 'outline-dashed outline-1' : ''}`}
                  style={{
                    top,
                    height,
                    left: `${(column / columns) * 100}%`,
                    width: `${100 / columns}%`,
                    background: `${shades.fill}22`,
                    borderLeft: `3px solid ${shades.fill}`,
                    color: shades.text,
                    outlineColor: shades.fill,
                  }}
                  onClick={open(block)}
                >
                  <span className="block truncate font-medium">{block.className}</span>
                  <span className="block">{times}</span>
                  {height > 44 && block.location && <span className="block truncate">{block.location}</span>}
                </button>
              );
            })}
            {day === today && nowMinutes >= hours.from * 60 && nowMinutes <= hours.to * 60 && (
              <span data-now-line className="pointer-events-none absolute inset-x-0 h-px bg-red-500" style={{ top: ((nowMinutes - hours.from * 60) / 60) * HOUR_PX }} />
            )}
          </div>
        ))}
      </div>
      <div className="flex gap-4 text-xs text-gray-500">
        <span className="flex items-center gap-1">
          <span className="h-3 w-3 rounded-sm border-l-[3px] border-blue-500 bg-blue-500/20" />
          {t('schoolMode.week.legendClass')}
        </span>
        <span className="flex items-center gap-1">
          <span className="h-3 w-3 rounded-sm bg-blue-500/20 outline-dashed outline-1 outline-blue-500" />
          {t('schoolMode.week.legendRescheduled')}
        </span>
      </div>
      {menu && <OccurrenceMenu occurrence={menu.occurrence} at={menu.at} close={() => setMenu(null)} />}
    </div>
  );
}
