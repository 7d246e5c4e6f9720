// Classes, their weekly slots and exceptions, and the rules that turn them
// into dated occurrences, alarms, summaries and the week view's layout.

export const CLASS_COLORS = ['red', 'orange', 'amber', 'yellow', 'green', 'blue', 'purple', 'pink', 'gray'] as const;
export type ClassColor = (typeof CLASS_COLORS)[number];

export const COLOR_SHADES: Record<ClassColor, { fill: string; text: string }> = {
  red: { fill: '#ef4444', text: '#dc2626' },
  orange: { fill: '#f97316', text: '#ea580c' },
  amber: { fill: '#f59e0b', text: '#d97706' },
  yellow: { fill: '#eab308', text: '#a16207' },
  green: { fill: '#22c55e', text: '#16a34a' },
  blue: { fill: '#3b82f6', text: '#2563eb' },
  purple: { fill: '#a855f7', text: '#9333ea' },
  pink: { fill: '#ec4899', text: '#db2777' },
  gray: { fill: '#6b7280', text: '#4b5563' },
};

export const shadesOf = (color: string | null | undefined) => COLOR_SHADES[(CLASS_COLORS as readonly string[]).includes(color ?? '') ? (color as ClassColor) : 'blue'];

export interface WeeklySlot {
  weekday: number;
  start: string;
  end: string;
}

export interface SchoolClass {
  id: string;
  name: string;
  instructor: string | null;
  location: string | null;
  color: string;
  startsOn: string;
  endsOn: string;
  weeklySlots: WeeklySlot[];
  reminderMinutesBefore: number;
  folderId: string | null;
  courseId: string | null;
  instructorId: string | null;
  termId: string | null;
  schoolId: string | null;
}

export interface ClassException {
  id: string;
  classId: string;
  originalDate: string;
  slotIndex: number;
  kind: 'cancel' | 'reschedule';
  newDate: string | null;
  newStart: string | null;
  newEnd: string | null;
  newLocation: string | null;
  reason: string | null;
}

export interface Occurrence {
  classId: string;
  className: string;
  color: string;
  slotIndex: number;
  originalDate: string;
  date: string;
  start: string;
  end: string;
  location: string | null;
  isRescheduled: boolean;
  reminderMinutesBefore: number;
}

type Row = Record<string, unknown>;
const text = (row: Row, key: string) => (typeof row[key] === 'string' ? (row[key] as string) : null);

function slotsOf(value: unknown): WeeklySlot[] {
  let list = value;
  if (typeof value === 'string') {
    try {
      list = JSON.parse(value);
    } catch {
      return [];
    }
  }
  if (!Array.isArray(list)) return [];
  return list
    .filter((s): s is Row => !!s && typeof s === 'object')
    .map((s) => ({ weekday: Number(s.weekday), start: String(s.start ?? ''), end: String(s.end ?? '') }))
    .filter((s) => Number.isInteger(s.weekday) && s.weekday >= 0 && s.weekday <= 6);
}

/** The core's class record (snake_case, slots as JSON text) in the page's form. */
export function fromClassRecord(row: Row): SchoolClass {
  return {
    id: String(row.id ?? ''),
    name: text(row, 'name') ?? '',
    instructor: text(row, 'instructor'),
    location: text(row, 'location'),
    color: text(row, 'color') ?? 'blue',
    startsOn: text(row, 'starts_on') ?? text(row, 'startsOn') ?? '',
    endsOn: text(row, 'ends_on') ?? text(row, 'endsOn') ?? '',
    weeklySlots: slotsOf(row.weekly_slots ?? row.weeklySlots),
    reminderMinutesBefore: Number(row.reminder_minutes_before ?? row.reminderMinutesBefore ?? 0) || 0,
    folderId: text(row, 'folder_id'),
    courseId: text(row, 'course_id'),
    instructorId: text(row, 'instructor_id'),
    termId: text(row, 'term_id'),
    schoolId: text(row, 'school_id'),
  };
}

export function fromExceptionRecord(row: Row): ClassException {
  return {
    id: String(row.id ?? ''),
    classId: text(row, 'class_id') ?? '',
    originalDate: text(row, 'original_date') ?? '',
    slotIndex: Number(row.slot_index ?? 0),
    kind: row.kind === 'reschedule' ? 'reschedule' : 'cancel',
    newDate: text(row, 'new_date'),
    newStart: text(row, 'new_start'),
    newEnd: text(row, 'new_end'),
    newLocation: text(row, 'new_location'),
    reason: text(row, 'reason'),
  };
}

// Calendar days as UTC dates, so no time zone shifts a day.
const DAY_MS = 86_400_000;
const parseDay = (day: string) => Date.UTC(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10)));
const dayText = (ms: number) => new Date(ms).toISOString().slice(0, 10);
export const addDays = (day: string, days: number) => dayText(parseDay(day) + days * DAY_MS);
export const weekdayOf = (day: string) => new Date(parseDay(day)).getUTCDay();

/** Local calendar day of an instant. */
export function localDay(at: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

/** Every occurrence of the classes whose (possibly moved) date lies in [from, to], by date and start. */
export function occurrencesInRange(classes: readonly SchoolClass[], exceptions: readonly ClassException[], from: string, to: string): Occurrence[] {
  const out: Occurrence[] = [];
  for (const cls of classes) {
    if (!cls.startsOn || !cls.endsOn) continue;
    const byKey = new Map(exceptions.filter((e) => e.classId === cls.id).map((e) => [`${e.originalDate}#${e.slotIndex}`, e]));
    const first = [cls.startsOn, addDays(from, -7)].sort()[1];
    const last = [cls.endsOn, addDays(to, 7)].sort()[0];
    for (let day = first; day <= last; day = addDays(day, 1)) {
      const weekday = weekdayOf(day);
      cls.weeklySlots.forEach((slot, slotIndex) => {
        if (slot.weekday !== weekday) return;
        const exception = byKey.get(`${day}#${slotIndex}`);
        if (exception?.kind === 'cancel') return;
        let occurrence: Occurrence = {
          classId: cls.id,
          className: cls.name,
          color: cls.color,
          slotIndex,
          originalDate: day,
          date: day,
          start: slot.start,
          end: slot.end,
          location: cls.location,
          isRescheduled: false,
          reminderMinutesBefore: cls.reminderMinutesBefore,
        };
        if (exception?.kind === 'reschedule') {
          const date = exception.newDate ?? day;
          const start = exception.newStart ?? slot.start;
          const end = exception.newEnd ?? slot.end;
          occurrence = {
            ...occurrence,
            date,
            start,
            end,
            location: exception.newLocation ?? cls.location,
            isRescheduled: date !== day || start !== slot.start || end !== slot.end,
          };
        }
        if (occurrence.date >= from && occurrence.date <= to) out.push(occurrence);
      });
    }
  }
  return out.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : a.start < b.start ? -1 : a.start > b.start ? 1 : 0));
}

/** The local instant of a day and "HH:MM". */
export function instantOf(day: string, time: string): Date {
  const [h, m] = time.split(':').map(Number);
  return new Date(Number(day.slice(0, 4)), Number(day.slice(5, 7)) - 1, Number(day.slice(8, 10)), h || 0, m || 0);
}

export function currentAndNext(
  classes: readonly SchoolClass[],
  exceptions: readonly ClassException[],
  now: Date,
): { current: Occurrence | null; next: Occurrence | null } {
  const list = occurrencesInRange(classes, exceptions, localDay(now), localDay(new Date(now.getTime() + DAY_MS)));
  let current: Occurrence | null = null;
  let next: Occurrence | null = null;
  for (const o of list) {
    const start = instantOf(o.date, o.start).getTime();
    const end = instantOf(o.date, o.end).getTime();
    if (start <= now.getTime() && end > now.getTime()) current = o;
    else if (start > now.getTime() && (!next || start < instantOf(next.date, next.start).getTime())) next = o;
  }
  return { current, next };
}

export type AlarmKind = 'reminder' | 'start';
export const REMINDER_WINDOW_MS = 60_000;
export const START_WINDOW_MS = 5 * 60_000;

/** The alarms of today's occurrences whose window holds `now`. */
export function dueAlarms(today: readonly Occurrence[], now: Date): { occurrence: Occurrence; kind: AlarmKind }[] {
  const due: { occurrence: Occurrence; kind: AlarmKind }[] = [];
  const t = now.getTime();
  for (const occurrence of today) {
    const start = instantOf(occurrence.date, occurrence.start).getTime();
    if (occurrence.reminderMinutesBefore > 0) {
      const at = start - occurrence.reminderMinutesBefore * 60_000;
      if (t >= at && t < at + REMINDER_WINDOW_MS) due.push({ occurrence, kind: 'reminder' });
    }
    if (t >= start && t < start + START_WINDOW_MS) due.push({ occurrence, kind: 'start' });
  }
  return due;
}

export const WEEKDAY_LABELS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];

/** "Mon, Wed 10:00-10:50 · Fri 14:00-15:00"; null without slots. */
export function scheduleSummary(slots: readonly WeeklySlot[], dayLabel: (weekday: number) => string = (d) => WEEKDAY_LABELS[d]): string | null {
  if (slots.length === 0) return null;
  const groups = new Map<string, Set<number>>();
  for (const slot of slots) {
    const key = `${slot.start}-${slot.end}`;
    if (!groups.has(key)) groups.set(key, new Set());
    groups.get(key)!.add(slot.weekday);
  }
  return [...groups]
    .map(([time, days]) => `${[...days].sort((a, b) => a - b).map(dayLabel).join(', ')} ${time}`)
    .join(' · ');
}

const minutesOf = (time: string) => {
  const match = /^(\d{1,2}):(\d{2})$/.exec(time);
  return match ? Number(match[1]) * 60 + Number(match[2]) : null;
};
const timeOf = (minutes: number) => `${String(Math.floor(minutes / 60)).padStart(2, '0')}:${String(minutes % 60).padStart(2, '0')}`;

/** The end for a new start, keeping `durationOf`'s length (50 minutes when unknown), at most 23:59. */
export function endForStart(start: string, durationOf: WeeklySlot | undefined): string {
  const s = minutesOf(start);
  if (s === null) return start;
  const a = durationOf ? minutesOf(durationOf.start) : null;
  const b = durationOf ? minutesOf(durationOf.end) : null;
  const length = a !== null && b !== null && b > a ? b - a : 50;
  return timeOf(Math.min(s + length, 23 * 60 + 59));
}

/** The first day of the week holding `day` (weeks start on Monday, or Sunday when asked). */
export function weekStartOf(day: string, startsOnSunday: boolean): string {
  const weekday = weekdayOf(day);
  return addDays(day, -(startsOnSunday ? weekday : (weekday + 6) % 7));
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** "Mar 2 – 8, 2026" within a month, else "Mar 30 – Apr 5, 2026". */
export function weekRangeLabel(first: string): string {
  const last = addDays(first, 6);
  const month = (d: string) => MONTHS[Number(d.slice(5, 7)) - 1];
  const dayNo = (d: string) => Number(d.slice(8, 10));
  if (first.slice(0, 7) === last.slice(0, 7)) return `${month(first)} ${dayNo(first)} – ${dayNo(last)}, ${first.slice(0, 4)}`;
  return `${month(first)} ${dayNo(first)} – ${month(last)} ${dayNo(last)}, ${first.slice(0, 4)}`;
}

/** The hours the week view shows: an hour around the earliest start and latest end, 08-18 without any. */
export function shownHours(occurrences: readonly Occurrence[]): { from: number; to: number } {
  if (occurrences.length === 0) return { from: 8, to: 18 };
  let from = 24;
  let to = 0;
  for (const o of occurrences) {
    const s = minutesOf(o.start) ?? 0;
    const e = minutesOf(o.end) ?? 0;
    from = Math.min(from, Math.floor(s / 60));
    to = Math.max(to, Math.ceil(e / 60));
  }
  return { from: Math.max(0, from - 1), to: Math.min(24, to + 1) };
}

export interface PlacedBlock<T> {
  block: T;
  column: number;
  columns: number;
}

/** Side-by-side columns for one day's blocks: touching blocks do not overlap. */
export function layoutDay<T extends { start: string; end: string }>(blocks: readonly T[]): PlacedBlock<T>[] {
  const span = (b: T) => [minutesOf(b.start) ?? 0, minutesOf(b.end) ?? 0] as const;
  const sorted = [...blocks].sort((a, b) => span(a)[0] - span(b)[0]);
  const overlaps = (a: T, b: T) => span(a)[0] < span(b)[1] && span(b)[0] < span(a)[1];
  const columns: number[] = [];
  // Groups of blocks connected by overlaps, by union-find over their indexes.
  const parent = sorted.map((_, i) => i);
  const root = (i: number): number => (parent[i] === i ? i : (parent[i] = root(parent[i])));
  sorted.forEach((block, i) => {
    const clashing = sorted.slice(0, i).map((other, j) => (overlaps(other, block) ? j : -1)).filter((j) => j >= 0);
    let column = 0;
    while (clashing.some((j) => columns[j] === column)) column += 1;
    columns.push(column);
    for (const j of clashing) parent[root(j)] = root(i);
  });
  const widest = new Map<number, number>();
  sorted.forEach((_, i) => widest.set(root(i), Math.max(widest.get(root(i)) ?? 0, columns[i] + 1)));
  return sorted.map((block, i) => ({ block, column: columns[i], columns: widest.get(root(i))! }));
}

export interface ImportEntry {
  courseName: string;
  instructor: string;
  location: string;
  weekday: number;
  start: string;
  end: string;
}

export interface ImportClass {
  name: string;
  instructor: string;
  location: string;
  color: ClassColor;
  slots: WeeklySlot[];
  selected: boolean;
}

/** Entries grouped by course name (trimmed, ignoring case), colours taken in turn. */
export function groupImport(entries: readonly ImportEntry[]): ImportClass[] {
  const byName = new Map<string, ImportClass>();
  for (const entry of entries) {
    const key = entry.courseName.trim().toLowerCase();
    let cls = byName.get(key);
    if (!cls) {
      cls = {
        name: entry.courseName.trim(),
        instructor: entry.instructor,
        location: entry.location,
        color: CLASS_COLORS[byName.size % CLASS_COLORS.length],
        slots: [],
        selected: true,
      };
      byName.set(key, cls);
    }
    cls.slots.push({ weekday: entry.weekday, start: entry.start, end: entry.end });
  }
  return [...byName.values()];
}

export interface ClassForm {
  name: string;
  startsOn: string;
  endsOn: string;
  slots: WeeklySlot[];
}

/** The first rule the form breaks, as a catalogue key; null when it can be saved. */
export function formProblem(form: ClassForm): string | null {
  if (!form.name.trim()) return 'schoolMode.form.nameRequired';
  if (!form.startsOn || !form.endsOn) return 'schoolMode.form.datesRequired';
  if (form.startsOn > form.endsOn) return 'schoolMode.form.dateOrder';
  if (form.slots.length === 0) return 'schoolMode.form.slotRequired';
  if (form.slots.some((s) => !s.start || !s.end)) return 'schoolMode.form.slotTimes';
  if (form.slots.some((s) => (minutesOf(s.end) ?? 0) <= (minutesOf(s.start) ?? 0))) return 'schoolMode.form.slotOrder';
  return null;
}

/** What a class is created or updated from. */
export interface ClassPayloadInput {
  name: string;
  instructor: string | null;
  location: string | null;
  color: string;
  startsOn: string;
  endsOn: string;
  weeklySlots: WeeklySlot[];
  reminderMinutesBefore: number;
  folderId?: string | null;
  courseId?: string | null;
  instructorId?: string | null;
  termId?: string | null;
  schoolId?: string | null;
}
