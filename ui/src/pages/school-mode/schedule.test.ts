import { describe, expect, it } from 'vitest';
import {
  currentAndNext,
  dueAlarms,
  endForStart,
  formProblem,
  groupImport,
  layoutDay,
  occurrencesInRange,
  scheduleSummary,
  shownHours,
  weekRangeLabel,
  weekStartOf,
  type ClassException,
  type SchoolClass,
} from './schedule';

function cls(id: string, over: Partial<SchoolClass> = {}): SchoolClass {
  return {
    id,
    name: id,
    instructor: null,
    location: 'Room 1',
    color: 'blue',
    startsOn: '2026-01-05',
    endsOn: '2026-05-01',
    weeklySlots: [{ weekday: 1, start: '10:00', end: '10:50' }],
    reminderMinutesBefore: 15,
    folderId: null,
    courseId: null,
    instructorId: null,
    termId: null,
    schoolId: null,
    ...over,
  };
}

function exception(over: Partial<ClassException>): ClassException {
  return { id: 'e', classId: 'chem', originalDate: '', slotIndex: 0, kind: 'cancel', newDate: null, newStart: null, newEnd: null, newLocation: null, reason: null, ...over };
}

const dates = (list: { date: string; start: string }[]) => list.map((o) => `${o.date} ${o.start}`);

describe('occurrences in a range', () => {
  // Mondays 10:00 and Fridays 14:00; the week of Mon 2026-03-02 to Sun 2026-03-08.
  const chem = cls('chem', {
    weeklySlots: [
      { weekday: 1, start: '10:00', end: '10:50' },
      { weekday: 5, start: '14:00', end: '15:00' },
    ],
  });
  it.each([
    ['a plain week', [], '2026-03-02', '2026-03-08', ['2026-03-02 10:00', '2026-03-06 14:00']],
    ['a cancelled Monday', [exception({ originalDate: '2026-03-02' })], '2026-03-02', '2026-03-08', ['2026-03-06 14:00']],
    ['a cancel of another slot index leaves Monday', [exception({ originalDate: '2026-03-02', slotIndex: 1 })], '2026-03-02', '2026-03-08', ['2026-03-02 10:00', '2026-03-06 14:00']],
    [
      'Friday moved into next week leaves this one',
      [exception({ originalDate: '2026-03-06', slotIndex: 1, kind: 'reschedule', newDate: '2026-03-10', newStart: '09:00' })],
      '2026-03-02',
      '2026-03-08',
      ['2026-03-02 10:00'],
    ],
    [
      'and shows in the next',
      [exception({ originalDate: '2026-03-06', slotIndex: 1, kind: 'reschedule', newDate: '2026-03-10', newStart: '09:00' })],
      '2026-03-09',
      '2026-03-15',
      ['2026-03-09 10:00', '2026-03-10 09:00', '2026-03-13 14:00'],
    ],
    [
      'a Monday of the week before moved into this one',
      [exception({ originalDate: '2026-02-23', kind: 'reschedule', newDate: '2026-03-03' })],
      '2026-03-02',
      '2026-03-08',
      ['2026-03-02 10:00', '2026-03-03 10:00', '2026-03-06 14:00'],
    ],
    ['the term starting mid-week', [], '2026-01-05', '2026-01-11', ['2026-01-05 10:00', '2026-01-09 14:00']],
    ['beyond the term end', [], '2026-05-04', '2026-05-10', []],
    ['the term ending on its Friday keeps it', [], '2026-04-27', '2026-05-03', ['2026-04-27 10:00', '2026-05-01 14:00']],
  ])('%s', (_name, exceptions, from, to, expected) => {
    expect(dates(occurrencesInRange([chem], exceptions, from, to))).toEqual(expected);
  });

  it('marks a moved occurrence rescheduled and takes its new location', () => {
    const [moved] = occurrencesInRange([chem], [exception({ originalDate: '2026-03-02', kind: 'reschedule', newStart: '11:00', newEnd: '11:50', newLocation: 'Lab' })], '2026-03-02', '2026-03-02');
    expect(moved).toMatchObject({ originalDate: '2026-03-02', date: '2026-03-02', start: '11:00', location: 'Lab', isRescheduled: true });
    const [same] = occurrencesInRange([chem], [exception({ originalDate: '2026-03-02', kind: 'reschedule', newLocation: 'Lab' })], '2026-03-02', '2026-03-02');
    expect(same.isRescheduled).toBe(false);
  });

  it('orders several classes by date, then start', () => {
    const early = cls('early', { weeklySlots: [{ weekday: 1, start: '08:00', end: '09:00' }] });
    expect(occurrencesInRange([chem, early], [], '2026-03-02', '2026-03-02').map((o) => o.classId)).toEqual(['early', 'chem']);
  });
});

describe('the clock of a school day', () => {
  const chem = cls('chem'); // Mondays 10:00-10:50, reminder 15 min
  const monday = (h: number, m: number, s = 0) => new Date(2026, 2, 2, h, m, s);
  const today = occurrencesInRange([chem], [], '2026-03-02', '2026-03-02');

  it.each([
    [monday(9, 44, 59), []],
    [monday(9, 45, 0), ['reminder']],
    [monday(9, 45, 59), ['reminder']],
    [monday(9, 46, 0), []],
    [monday(10, 0, 0), ['start']],
    [monday(10, 4, 59), ['start']],
    [monday(10, 5, 0), []],
  ])('at %s the due alarms are %o', (now, kinds) => {
    expect(dueAlarms(today, now).map((a) => a.kind)).toEqual(kinds);
  });

  it('never reminds with 0 minutes before', () => {
    const none = occurrencesInRange([cls('x', { reminderMinutesBefore: 0 })], [], '2026-03-02', '2026-03-02');
    expect(dueAlarms(none, monday(10, 0, 0)).map((a) => a.kind)).toEqual(['start']);
  });

  it.each([
    [monday(9, 0), null, '2026-03-02 10:00'],
    [monday(10, 20), '2026-03-02 10:00', null],
    [monday(10, 50), null, null],
    // Sunday evening: tomorrow's class is within 24 hours.
    [new Date(2026, 2, 1, 20, 0), null, '2026-03-02 10:00'],
  ])('at %s the current class is %s and the next %s', (now, current, next) => {
    const found = currentAndNext([chem], [], now);
    expect(found.current ? `${found.current.date} ${found.current.start}` : null).toBe(current);
    expect(found.next ? `${found.next.date} ${found.next.start}` : null).toBe(next);
  });
});

describe('the week view', () => {
  it.each([
    ['2026-03-04', false, '2026-03-02'],
    ['2026-03-08', false, '2026-03-02'],
    ['2026-03-08', true, '2026-03-08'],
    ['2026-03-04', true, '2026-03-01'],
  ])('the week of %s (Sunday first: %s) starts %s', (day, sunday, start) => {
    expect(weekStartOf(day, sunday)).toBe(start);
  });

  it.each([
    ['2026-03-02', 'Mar 2 – 8, 2026'],
    ['2026-03-30', 'Mar 30 – Apr 5, 2026'],
  ])('labels the week of %s', (first, label) => {
    expect(weekRangeLabel(first)).toBe(label);
  });

  it.each([
    [[], { from: 8, to: 18 }],
    [[{ start: '09:30', end: '10:15' }], { from: 8, to: 12 }],
    [[{ start: '00:30', end: '23:30' }], { from: 0, to: 24 }],
  ])('shows the hours around %o', (blocks, hours) => {
    expect(shownHours(blocks as never)).toEqual(hours);
  });

  it('shares a column among blocks connected by overlaps, touching ones apart', () => {
    const placed = layoutDay([
      { id: 'c', start: '11:00', end: '12:00' },
      { id: 'a', start: '10:00', end: '11:00' },
      { id: 'b', start: '10:30', end: '11:30' },
      { id: 'd', start: '13:00', end: '14:00' },
    ]);
    expect(placed.map((p) => [p.block.id, p.column, p.columns])).toEqual([
      ['a', 0, 2],
      ['b', 1, 2],
      ['c', 0, 2],
      ['d', 0, 1],
    ]);
  });
});

describe('forms and summaries', () => {
  it.each([
    [[{ weekday: 1, start: '10:00', end: '10:50' }, { weekday: 3, start: '10:00', end: '10:50' }, { weekday: 5, start: '14:00', end: '15:00' }], 'Mon, Wed 10:00-10:50 · Fri 14:00-15:00'],
    [[{ weekday: 5, start: '09:00', end: '10:00' }, { weekday: 0, start: '09:00', end: '10:00' }], 'Sun, Fri 09:00-10:00'],
    [[], null],
  ])('summarises %o', (slots, summary) => {
    expect(scheduleSummary(slots)).toBe(summary);
  });

  it.each([
    ['11:00', { weekday: 1, start: '10:00', end: '11:15' }, '12:15'],
    ['23:30', { weekday: 1, start: '10:00', end: '11:15' }, '23:59'],
    ['09:00', { weekday: 1, start: '', end: '' }, '09:50'],
    ['09:00', undefined, '09:50'],
  ])('a start of %s after %o ends at %s', (start, first, end) => {
    expect(endForStart(start, first)).toBe(end);
  });

  const form = { name: 'Chem', startsOn: '2026-01-05', endsOn: '2026-05-01', slots: [{ weekday: 1, start: '10:00', end: '10:50' }] };
  it.each([
    [{}, null],
    [{ name: '  ' }, 'schoolMode.form.nameRequired'],
    [{ endsOn: '' }, 'schoolMode.form.datesRequired'],
    [{ startsOn: '2026-06-01' }, 'schoolMode.form.dateOrder'],
    [{ slots: [] }, 'schoolMode.form.slotRequired'],
    [{ slots: [{ weekday: 1, start: '10:00', end: '' }] }, 'schoolMode.form.slotTimes'],
    [{ slots: [{ weekday: 1, start: '10:00', end: '10:00' }] }, 'schoolMode.form.slotOrder'],
  ])('a form with %o has the problem %s', (change, problem) => {
    expect(formProblem({ ...form, ...change })).toBe(problem);
  });

  it('groups extracted entries of one course, colours in turn', () => {
    const classes = groupImport([
      { courseName: 'Biology ', instructor: 'Dr. A', location: 'L1', weekday: 1, start: '09:00', end: '10:00' },
      { courseName: 'Physics', instructor: '', location: '', weekday: 2, start: '11:00', end: '12:00' },
      { courseName: 'biology', instructor: 'Dr. B', location: 'L2', weekday: 3, start: '09:00', end: '10:00' },
    ]);
    expect(classes.map((c) => [c.name, c.instructor, c.color, c.slots.map((s) => s.weekday)])).toEqual([
      ['Biology', 'Dr. A', 'red', [1, 3]],
      ['Physics', '', 'orange', [2]],
    ]);
  });
});
