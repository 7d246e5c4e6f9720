import { describe, expect, it } from 'vitest';
import { appBadge, durationText, groupByDay, isLongText, mergeNewest, sortedWords, textBlocks, wordCount, type HistoryItem } from './history';

const item = (id: string, at: Date, over: Partial<HistoryItem> = {}): HistoryItem => ({ id, corrected_text: id, app_name: null, created_at: at.toISOString(), duration_ms: 0, ...over });

describe('dictation history', () => {
  it('puts 23:59 and 00:01 into two day groups, newest day first', () => {
    const groups = groupByDay([item('late', new Date(2026, 2, 1, 23, 59)), item('early', new Date(2026, 2, 2, 0, 1)), item('late2', new Date(2026, 2, 1, 8))]);
    expect(groups.map((g) => [g.key, g.items.map((i) => i.id)])).toEqual([
      ['2026-3-2', ['early']],
      ['2026-3-1', ['late', 'late2']],
    ]);
  });

  it.each([
    [null, '0s'],
    [0, '0s'],
    [41_600, '42s'],
    [59_400, '59s'],
    [125_000, '2m 05s'],
  ])('a duration of %s ms reads %s', (ms, text) => {
    expect(durationText(ms)).toBe(text);
  });

  it.each([
    [null, '?', '#64748b'],
    ['  ', '?', '#64748b'],
    [' Slack ', 'S', '#7c3aed'],
    ['Mail', 'M', '#3b82f6'],
    ['zed', 'Z', '#d97706'], // (122·31 + 101)·31 + 100 = 120473, mod 6 = 5,
  ])('%o has the badge %s %s', (name, letter, color) => {
    expect(appBadge(name)).toEqual({ letter, color });
  });

  it('counts words as runs of non-blank characters', () => {
    expect([wordCount('  one  two\nthree '), wordCount('   ')]).toEqual([3, 0]);
  });

  it('shows a newly finished dictation once, in front', () => {
    const at = new Date(2026, 2, 2, 10);
    const first = mergeNewest([item('b', at), item('c', at)], [item('a', at), item('b', at)]);
    expect(first).toEqual({ items: ['a', 'b', 'c'].map((id) => item(id, at)), added: ['a'] });
  });
});

describe('dictation text', () => {
  it.each([
    ['Buy milk.\n1. eggs\n2) bread\nThanks', [{ kind: 'paragraph', text: 'Buy milk.' }, { kind: 'list', items: ['eggs', 'bread'] }, { kind: 'paragraph', text: 'Thanks' }]],
    ['line one\r\n  line two\n\nnext', [{ kind: 'paragraph', text: 'line one line two' }, { kind: 'paragraph', text: 'next' }]],
    ['3. starts at three\n7. then seven', [{ kind: 'list', items: ['starts at three', 'then seven'] }]],
    ['1.5 is not an item', [{ kind: 'paragraph', text: '1.5 is not an item' }]],
  ])('splits %j', (text, blocks) => {
    expect(textBlocks(text)).toEqual(blocks);
  });

  it.each([
    ['short', false],
    ['x'.repeat(241), true],
    ['a\n\nb\n\nc', true],
  ])('%j is long: %s', (text, long) => {
    expect(isLongText(text)).toBe(long);
  });

  it('sorts personal words ignoring case and accents', () => {
    const entry = (word: string, source: 'manual' | 'learned' = 'manual') => ({ id: word, word, replacement: null, source, created_at: '', deleted_at: null });
    expect(sortedWords([entry('Zoë'), entry('éclair'), entry('apple'), entry('Bob', 'learned')]).map((e) => e.word)).toEqual(['apple', 'éclair', 'Zoë']);
  });
});
