// Rules of the dictation page: history grouping and item details, the text
// blocks of a dictation, and the dictionary's order.

export interface HistoryItem {
  id: string;
  corrected_text: string;
  app_name: string | null;
  created_at: string;
  duration_ms: number | null;
}

export interface DictionaryEntry {
  id: string;
  word: string;
  replacement: string | null;
  source: 'manual' | 'learned';
  created_at: string;
  deleted_at: string | null;
}

/** The local calendar day of an instant, "YYYY-M-D". */
export function dayKey(at: Date): string {
  return `${at.getFullYear()}-${at.getMonth() + 1}-${at.getDate()}`;
}

/** Items grouped by local day, newest day first, list order within a day. */
export function groupByDay(items: readonly HistoryItem[]): { key: string; day: Date; items: HistoryItem[] }[] {
  const groups = new Map<string, { key: string; day: Date; items: HistoryItem[] }>();
  for (const item of items) {
    const at = new Date(item.created_at);
    const key = dayKey(at);
    if (!groups.has(key)) groups.set(key, { key, day: new Date(at.getFullYear(), at.getMonth(), at.getDate()), items: [] });
    groups.get(key)!.items.push(item);
  }
  return [...groups.values()].sort((a, b) => b.day.getTime() - a.day.getTime());
}

export function filterHistory(items: readonly HistoryItem[], query: string): HistoryItem[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...items];
  return items.filter((i) => i.corrected_text.toLowerCase().includes(q) || (i.app_name ?? '').toLowerCase().includes(q));
}

/** "0s", "42s", "2m 05s". */
export function durationText(ms: number | null | undefined): string {
  if (!ms) return '0s';
  const seconds = Math.round(ms / 1000);
  if (seconds < 60) return `${seconds}s`;
  return `${Math.floor(seconds / 60)}m ${String(seconds % 60).padStart(2, '0')}s`;
}

export const wordCount = (text: string) => (text.trim() ? text.trim().split(/\s+/).length : 0);

const KNOWN_APPS: Record<string, string> = { mail: '#3b82f6', slack: '#7c3aed', notion: '#374151', safari: '#0ea5e9' };
const PALETTE = ['#2563eb', '#0891b2', '#7c3aed', '#db2777', '#059669', '#d97706'];

/** The badge of an application: its letter and colour. */
export function appBadge(appName: string | null): { letter: string; color: string } {
  const name = (appName ?? '').trim();
  if (!name) return { letter: '?', color: '#64748b' };
  const key = name.toLowerCase();
  let hash = 0;
  for (let i = 0; i < key.length; i += 1) hash = (Math.imul(hash, 31) + key.charCodeAt(i)) >>> 0;
  return { letter: name[0].toUpperCase(), color: KNOWN_APPS[key] ?? PALETTE[hash % PALETTE.length] };
}

export type TextBlock = { kind: 'paragraph'; text: string } | { kind: 'list'; items: string[] };

/** Paragraphs and numbered lists, line by line. */
export function textBlocks(text: string): TextBlock[] {
  const blocks: TextBlock[] = [];
  let paragraph: string[] = [];
  let list: string[] = [];
  const closeParagraph = () => {
    if (paragraph.length) blocks.push({ kind: 'paragraph', text: paragraph.join(' ') });
    paragraph = [];
  };
  const closeList = () => {
    if (list.length) blocks.push({ kind: 'list', items: list });
    list = [];
  };
  for (const line of text.split(/\r?\n/)) {
    const item = /^\s*\d+[.)]\s+(.*)$/.exec(line);
    if (item) {
      closeParagraph();
      list.push(item[1].trim());
    } else if (!line.trim()) {
      closeParagraph();
      closeList();
    } else {
      closeList();
      paragraph.push(line.trim());
    }
  }
  closeParagraph();
  closeList();
  return blocks;
}

export const isLongText = (text: string) => text.length > 240 || textBlocks(text).length > 2;

/** Manual entries by word, ignoring case and accents. */
export function sortedWords(entries: readonly DictionaryEntry[]): DictionaryEntry[] {
  return entries.filter((e) => e.source === 'manual').sort((a, b) => a.word.localeCompare(b.word, undefined, { sensitivity: 'base' }));
}

/** New items first (those not yet listed), then the rest. */
export function mergeNewest(listed: readonly HistoryItem[], newest: readonly HistoryItem[]): { items: HistoryItem[]; added: string[] } {
  const known = new Set(listed.map((i) => i.id));
  const fresh = newest.filter((i) => !known.has(i.id));
  return { items: [...fresh, ...listed], added: fresh.map((i) => i.id) };
}

export const countBadge = (count: number) => (count > 99 ? '99+' : String(count));
