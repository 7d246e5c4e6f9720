// The custom dictionary: entries {word, correction} kept as lines of the
// cleaning configuration, one "word" or "word -> correction" per line.
export interface DictionaryEntry {
  word: string;
  correction?: string;
}

export const DICTIONARY_MAX = 500;
export const DICTIONARY_APPLIED = 200;
const ARROW = '->';

/** One line as an entry; none for blank lines and lines without a word. */
export function parseLine(line: string): DictionaryEntry | null {
  const text = line.trim();
  if (!text) return null;
  const arrow = text.indexOf(ARROW);
  if (arrow < 0) return { word: text };
  const word = text.slice(0, arrow).trim();
  const correction = text.slice(arrow + ARROW.length).trim();
  if (!word) return null;
  return correction ? { word, correction } : { word };
}

export function entryLine(entry: DictionaryEntry): string {
  return entry.correction ? `${entry.word} ${ARROW} ${entry.correction}` : entry.word;
}

const key = (word: string) => word.trim().toLowerCase();

/**
 * Entries appended in order after `existing`, dropping any whose word is
 * already there (ignoring case), and stopping at the limit.
 */
export function mergeEntries(existing: readonly DictionaryEntry[], added: readonly DictionaryEntry[]): DictionaryEntry[] {
  const result: DictionaryEntry[] = [];
  const seen = new Set<string>();
  for (const entry of [...existing, ...added]) {
    if (result.length >= DICTIONARY_MAX) break;
    const k = key(entry.word);
    if (seen.has(k)) continue;
    seen.add(k);
    result.push(entry);
  }
  return result;
}

export function parseLines(lines: readonly string[]): DictionaryEntry[] {
  return mergeEntries(
    [],
    lines.map(parseLine).filter((entry): entry is DictionaryEntry => entry !== null),
  );
}

export interface ImportResult {
  entries: DictionaryEntry[];
  added: number;
  skipped: number;
}

/** A pasted block merged after the existing entries; duplicates inside the paste are not counted. */
export function importText(existing: readonly DictionaryEntry[], pasted: string): ImportResult {
  const read = parseLines(pasted.split('\n'));
  const entries = mergeEntries(existing, read);
  const added = entries.length - existing.length;
  return { entries, added, skipped: read.length - added };
}

export function hasWord(entries: readonly DictionaryEntry[], word: string, except?: number): boolean {
  const k = key(word);
  return entries.some((entry, index) => index !== except && key(entry.word) === k);
}

export function matchesSearch(entry: DictionaryEntry, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return entry.word.toLowerCase().includes(q) || (entry.correction ?? '').toLowerCase().includes(q);
}
