import { describe, expect, it } from 'vitest';
import { item } from '../testItems';
import { normaliseBriefing, rankCluster, staleItems, urgencyScore, greetingPreview } from './briefing';

const NOW = new Date(2025, 2, 5, 14, 30);
const midnight = new Date(2025, 2, 5);
const daysBefore = (days: number, base = midnight) => new Date(base.getTime() - days * 86_400_000).toISOString();

describe('urgency score', () => {
  it.each([
    ['due yesterday, high, 40 days old', { dueDate: '2025-03-04', priority: 'high', createdAt: daysBefore(40) }, 171],
    ['due 45 days ago caps the lateness at 30', { dueDate: '2025-01-19', createdAt: daysBefore(0) }, 130],
    ['due today', { dueDate: '2025-03-05', createdAt: daysBefore(2) }, 82],
    ['due in three days', { dueDate: '2025-03-08', createdAt: daysBefore(0) }, 60],
    ['due in four days', { dueDate: '2025-03-09', createdAt: daysBefore(0) }, 20],
    ['no due date, low, created at midnight', { priority: 'low', createdAt: daysBefore(0) }, -10],
    ['no due date, low, created at 06:00 today', { priority: 'low', createdAt: new Date(2025, 2, 5, 6).toISOString() }, -10.25],
  ] as const)('%s', (_name, over, score) => {
    expect(urgencyScore(item('x', over), NOW)).toBeCloseTo(score, 6);
  });

  it('orders a cluster by score, keeping its order for ties and dropping missing and completed items', () => {
    const items = new Map(
      [
        item('a', { createdAt: daysBefore(1) }),
        item('b', { createdAt: daysBefore(1), priority: 'high' }),
        item('c', { createdAt: daysBefore(1) }),
        item('d', { isCompleted: true, priority: 'high' }),
      ].map((i) => [i.id, i]),
    );
    const ranked = rankCluster({ theme: 't', items: [{ id: 'a' }, { id: 'gone' }, { id: 'c' }, { id: 'b' }, { id: 'd' }] }, items, NOW);
    expect(ranked.map((r) => r.item.id)).toEqual(['b', 'a', 'c']);
  });
});

describe('stale items', () => {
  it('lists the ten oldest open items of at least 30 days', () => {
    const now = new Date(2025, 2, 5, 12);
    const old = Array.from({ length: 12 }, (_, i) => item(`old${i}`, { createdAt: daysBefore(31 + i, now) }));
    const fresh = item('fresh', { createdAt: new Date(now.getTime() - 30 * 86_400_000 + 60_000).toISOString() });
    const exactly = item('exactly', { createdAt: daysBefore(30, now) });
    const done = item('done', { createdAt: daysBefore(90, now), isCompleted: true });
    const stale = staleItems([fresh, exactly, done, ...old], now).map((i) => i.id);
    expect(stale).toEqual(['old11', 'old10', 'old9', 'old8', 'old7', 'old6', 'old5', 'old4', 'old3', 'old2']);
    expect(staleItems([fresh, exactly], now).map((i) => i.id)).toEqual(['exactly']);
  });
});

describe('briefing normalisation', () => {
  it.each([
    ['triage mode and analysis read as game plan', { mode: 'triage', analysis: { type: 'triage', doNow: [] } }, 'game_plan', { type: 'game_plan', doNow: [] }],
    ['a game plan without doNow is dropped', { mode: 'game_plan', analysis: { type: 'game_plan', schedule: [] } }, 'game_plan', null],
    ['themes are kept', { mode: 'themes', analysis: { type: 'themes', clusters: [] } }, 'themes', { type: 'themes', clusters: [] }],
  ])('%s', (_name, record, mode, analysis) => {
    const normal = normaliseBriefing(record as never);
    expect(normal.mode).toBe(mode);
    expect(normal.analysis).toEqual(analysis);
  });

  it('cuts the greeting preview at 80 characters', () => {
    expect(greetingPreview('a'.repeat(80))).toBe('a'.repeat(80));
    expect(greetingPreview('é'.repeat(81))).toBe(`${'é'.repeat(80)}...`);
  });
});
