// The dictation records kept in the user's cloud account.
import { cloudApiCall } from '../../app/services';
import type { DictionaryEntry, HistoryItem } from './history';

export const HISTORY_PAGE = 50;
export const CLEAR_ROUNDS = 20;

export interface HistoryPage {
  items: HistoryItem[];
  has_more: boolean;
  next_offset: number | null;
}

type Call = typeof cloudApiCall;

export function createDictationService(call: Call = cloudApiCall) {
  const history = async (limit = HISTORY_PAGE, offset = 0) => {
    const page = (await call('GET', '/dictation/history', undefined, { limit: String(limit), offset: String(offset) })) as Partial<HistoryPage> | null;
    return { items: page?.items ?? [], has_more: page?.has_more === true, next_offset: page?.next_offset ?? null };
  };
  const deleteHistoryItem = async (id: string) => {
    await call('DELETE', `/dictation/history/${encodeURIComponent(id)}`);
  };
  return {
    history,
    deleteHistoryItem,
    clearHistory: async () => {
      let deleted = 0;
      for (let round = 0; round < CLEAR_ROUNDS; round += 1) {
        const page = await history(HISTORY_PAGE, 0);
        if (page.items.length === 0) break;
        for (const item of page.items) {
          await deleteHistoryItem(item.id);
          deleted += 1;
        }
        if (!page.has_more) break;
      }
      return deleted;
    },
    dictionary: async () => ((await call('GET', '/dictation/dictionary')) as DictionaryEntry[] | null) ?? [],
    addWord: async (word: string, replacement?: string) => {
      const answer = (await call('POST', '/dictation/dictionary', {
        entries: [{ word: word.trim(), replacement: replacement?.trim() || null, source: 'manual' }],
      })) as { entries?: DictionaryEntry[] } | null;
      return answer?.entries?.[0] ?? null;
    },
    deleteEntry: async (id: string) => {
      await call('DELETE', `/dictation/dictionary/${encodeURIComponent(id)}`);
    },
  };
}

export type DictationService = ReturnType<typeof createDictationService>;
