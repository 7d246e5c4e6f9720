import { describe, expect, it } from 'vitest';
import type { ActionItemRecord } from '../../lib/commands/meeting';
import {
  countBadge,
  filterAndOrderItems,
  listDuration,
  milestoneStatus,
  recordingHours,
  upcomingMilestones,
} from './dashboardFormat';

describe('dashboard numbers', () => {
  it.each([
    [0.5, '30m'],
    [0, '0m'],
    [0.999, '60m'],
    [1, '1.0h'],
    [2.25, '2.3h'],
    [12.04, '12.0h'],
  ])('%s recording hours show as %s', (hours, text) => expect(recordingHours(hours)).toBe(text));

  it.each([
    [45, '45s'],
    [59.6, '60s'],
    [600, '10m'],
    [3725, '1h 2m'],
    [7200, '2h'],
  ])('a meeting of %s seconds shows %s', (seconds, text) => expect(listDuration(seconds)).toBe(text));

  it.each([
    [99, '99'],
    [100, '99+'],
  ])('an open count of %s shows %s', (count, text) => expect(countBadge(count)).toBe(text));
});

const item = (id: string, priority: string, created: string, done = false): ActionItemRecord => ({
  id,
  meeting_id: null,
  text: id,
  is_completed: done,
  priority,
  created_at: created,
  due_date: null,
});

describe('the action items panel', () => {
  const items = [
    item('low-new', 'low', '2025-03-03'),
    item('done-high', 'high', '2025-03-05', true),
    item('high-old', 'high', '2025-01-01'),
    item('odd', 'urgent', '2025-03-01'),
    item('medium-new', 'medium', '2025-03-04'),
    item('high-new', 'high', '2025-02-01'),
  ];
  it.each([
    ['open', ['high-new', 'high-old', 'medium-new', 'odd', 'low-new']],
    ['high', ['high-new', 'high-old']],
    ['all', ['high-new', 'high-old', 'medium-new', 'odd', 'low-new', 'done-high']],
  ] as const)('the %s filter lists and orders the items', (filter, ids) => {
    expect(filterAndOrderItems(items, filter).map((i) => i.id)).toEqual(ids);
  });
});

describe('the roadmap', () => {
  const m = (id: number, state: string, closed: number) => ({ id, title: `m${id}`, state, closed_issues: closed });
  it('names each milestone by its state and puts the ones in progress first', () => {
    const list = [m(1, 'open', 0), m(2, 'closed', 9), m(3, 'open', 4), m(4, 'open', 0)];
    expect(list.map(milestoneStatus)).toEqual(['planned', 'completed', 'in_progress', 'planned']);
    expect(upcomingMilestones(list).map((x) => x.id)).toEqual([3, 1, 4]);
  });
});
