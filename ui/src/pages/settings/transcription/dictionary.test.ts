import { describe, expect, it } from 'vitest';
import { entryLine, hasWord, importText, matchesSearch, parseLine, parseLines, type DictionaryEntry } from './dictionary';

describe('reading a dictionary line', () => {
  it.each([
    ['Velmaris', { word: 'Velmaris' }],
    ['  kubectl  ', { word: 'kubectl' }],
    ['velmaris -> Velmaris', { word: 'velmaris', correction: 'Velmaris' }],
    ['a->b->c', { word: 'a', correction: 'b->c' }],
    ['postgres ->   ', { word: 'postgres' }],
    ['-> Orphan', null],
    ['   ', null],
    ['', null],
    ['x - > y', { word: 'x - > y' }],
  ])('%j', (line, entry) => {
    expect(parseLine(line)).toEqual(entry);
  });

  it('writes entries back as lines', () => {
    expect(entryLine({ word: 'k8s', correction: 'Kubernetes' })).toBe('k8s -> Kubernetes');
    expect(entryLine({ word: 'Velm' })).toBe('Velm');
  });

  it('drops later case-insensitive duplicates and stops at 500', () => {
    expect(parseLines(['Velm', 'velm -> X', ' VELM ', 'other'])).toEqual([{ word: 'Velm' }, { word: 'other' }]);
    const many = Array.from({ length: 600 }, (_, i) => `w${i}`);
    const read = parseLines(many);
    expect(read).toHaveLength(500);
    expect(read[499]).toEqual({ word: 'w499' });
  });
});

describe('bulk import', () => {
  const existing = (n: number): DictionaryEntry[] => Array.from({ length: n }, (_, i) => ({ word: `e${i}` }));

  it.each([
    ['case twins and a blank line', [], 'Kafka\n\nkafka', 1, 0],
    ['a word already present', existing(2), 'E1\nnew', 1, 1],
    ['into 499 entries', existing(499), 'a\nb\nc', 1, 2],
    ['into a full dictionary', existing(500), 'a', 0, 1],
    ['only blanks and arrows without word', existing(1), '  \n-> x', 0, 0],
  ])('%s', (_name, before, pasted, added, skipped) => {
    const result = importText(before, pasted);
    expect([result.added, result.skipped]).toEqual([added, skipped]);
    expect(result.entries.length).toBe(before.length + added);
  });
});

describe('lookups', () => {
  const entries = [{ word: 'Velm', correction: 'Velmaris' }, { word: 'kubectl' }];
  it('finds duplicates ignoring case, except at the row being edited', () => {
    expect(hasWord(entries, ' velm ')).toBe(true);
    expect(hasWord(entries, 'velm', 0)).toBe(false);
    expect(hasWord(entries, 'helm')).toBe(false);
  });
  it.each([
    ['', 2],
    ['MARIS', 1],
    ['kub', 1],
    ['zzz', 0],
  ])('search %j matches %i', (query, count) => {
    expect(entries.filter((entry) => matchesSearch(entry, query))).toHaveLength(count);
  });
});
