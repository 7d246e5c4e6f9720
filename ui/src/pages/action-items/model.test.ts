import { describe, expect, it } from 'vitest';
import {
  dueStatus,
  filterItems,
  filtersFromQuery,
  fromCloudRecord,
  nextMonday,
  shortDate,
  sortItems,
  toLocalDateText,
  togglePriority,
  DEFAULT_FILTERS,
  type ActionItem,
} from './model';
import { item } from './testItems';

// Wednesday 2025-03-05, 14:30 local time.
const NOW = new Date(2025, 2, 5, 14, 30);


describe('due status', () => {
  it.each([
    ['2025-03-04', 'overdue'],
    ['2024-12-31', 'overdue'],
    ['2025-03-05', 'due-today'],
    ['2025-03-06', 'due-soon'],
    ['2025-03-08', 'due-soon'],
    ['2025-03-09', 'future'],
    [null, null],
    ['5 March', null],
  ])('%s is %s on a Wednesday afternoon', (due, status) => {
    expect(dueStatus(due, NOW)).toBe(status);
  });

  it('counts days across a daylight-saving change as whole days', () => {
    // The last Sunday of March is 23 hours long in most European zones.
    expect(dueStatus('2025-04-01', new Date(2025, 2, 29, 23, 0))).toBe('due-soon');
  });
});

describe('dates', () => {
  it.each([
    [new Date(2025, 2, 2), '2025-03-03'], // Sunday → tomorrow
    [new Date(2025, 2, 3), '2025-03-10'], // Monday → a week later
    [new Date(2025, 2, 8), '2025-03-10'], // Saturday
    [new Date(2025, 11, 29), '2026-01-05'], // Monday across the year end
  ])('next week from %s is %s', (from, expected) => {
    expect(toLocalDateText(nextMonday(from))).toBe(expected);
  });

  it.each([
    [new Date(2025, 2, 5), 'Mar 5'],
    [new Date(2024, 11, 31), 'Dec 31, 2024'],
  ])('short form of %s', (date, text) => {
    expect(shortDate(date, NOW)).toBe(text);
  });
});

describe('the list', () => {
  const titles = new Map([
    ['m1', 'Budget review'],
    ['m2', 'Apollo kickoff'],
  ]);
  const titleOf = (id: string | null) => (id ? titles.get(id) : undefined);
  const items = [
    item('overdue', { dueDate: '2025-03-01', priority: 'low', createdAt: '2025-02-01T00:00:00Z' }),
    item('today', { dueDate: '2025-03-05', createdAt: '2025-02-02T00:00:00Z', meetingId: 'm1' }),
    item('soon', { dueDate: '2025-03-07', priority: 'high', createdAt: '2025-02-03T00:00:00Z', meetingId: 'm2' }),
    item('later', { dueDate: '2025-04-01', createdAt: '2025-02-04T00:00:00Z' }),
    item('undated', { priority: 'high', createdAt: '2025-02-05T00:00:00Z', meetingId: 'gone' }),
    item('done', { isCompleted: true, dueDate: '2025-03-05', priority: 'high', createdAt: '2025-02-06T00:00:00Z' }),
  ];
  const ids = (list: ActionItem[]) => list.map((i) => i.id);

  it.each([
    [{}, ['overdue', 'today', 'soon', 'later', 'undated']],
    [{ status: 'completed' }, ['done']],
    [{ status: 'all', priority: 'high' }, ['soon', 'undated', 'done']],
    [{ due: 'overdue' }, ['overdue']],
    [{ due: 'due-today', status: 'all' }, ['today', 'done']],
    [{ due: 'due-soon' }, ['today', 'soon']],
    [{ due: 'has-due-date' }, ['overdue', 'today', 'soon', 'later']],
    [{ due: 'no-due-date' }, ['undated']],
    [{ search: 'BUDGET' }, ['today']],
    [{ search: '  apollo ' }, ['soon']],
    [{ search: 'undat' }, ['undated']],
  ] as const)('filters %o', (filters, expected) => {
    expect(ids(filterItems(items, { ...DEFAULT_FILTERS, ...filters }, NOW, titleOf))).toEqual(expected);
  });

  it.each([
    ['priority', ['undated', 'soon', 'later', 'today', 'overdue', 'done']],
    ['due-date', ['overdue', 'today', 'soon', 'later', 'undated', 'done']],
    ['newest', ['undated', 'later', 'soon', 'today', 'overdue', 'done']],
    ['oldest', ['overdue', 'today', 'soon', 'later', 'undated', 'done']],
    // Items without a known meeting share the empty title, newest first.
    ['meeting', ['undated', 'later', 'overdue', 'soon', 'today', 'done']],
  ] as const)('sorts by %s with open items first', (key, expected) => {
    expect(ids(sortItems(items, key, titleOf))).toEqual(expected);
  });

  it.each([
    ['due-soon', { due: 'due-soon', status: 'open' }],
    ['completed', { status: 'completed' }],
    ['open', { status: 'open' }],
    ['soon', null],
    [null, null],
  ])('query filter=%s', (query, filters) => {
    expect(filtersFromQuery(query)).toEqual(filters);
  });
});

describe('records and priorities', () => {
  it('maps the cloud record, unknown priorities read as medium', () => {
    expect(
      fromCloudRecord({ id: 'a', meeting_id: 'm', text: 'Send', is_completed: true, priority: 'urgent', due_date: '2025-03-05', created_at: 'c' }),
    ).toMatchObject({ id: 'a', meetingId: 'm', text: 'Send', isCompleted: true, priority: 'medium', dueDate: '2025-03-05', createdAt: 'c' });
  });

  it.each([
    ['high', 'high', 'medium'],
    ['medium', 'high', 'high'],
    ['low', 'high', 'high'],
    ['low', 'low', 'medium'],
  ] as const)('%s pressed %s becomes %s', (current, pressed, next) => {
    expect(togglePriority(current, pressed)).toBe(next);
  });
});
