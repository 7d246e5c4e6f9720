// The dictation records kept in the user's cloud account.
import { cloudApiCall } from '../../app/services';
import type { DictionaryEntry, HistoryItem } from './history';
import type { AppProfile, AppProfileChange, Snippet } from './styles';

export const HISTORY_PAGE = 50;
export const CLEAR_ROUNDS = 20;

export interface HistoryPage {
  items: HistoryItem[];
  has_more: boolean;
  next_offset: number | null;
}

type Call = typeof cloudApiCall;

const listOf = <T>(answer: unknown): T[] => (Array.isArray(answer) ? (answer as T[]) : []);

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
    snippets: async () => listOf<Snippet>(await call('GET', '/dictation/snippets')),
    /** The trigger is stored trimmed, the expansion as typed. */
    addSnippet: async (trigger: string, expansion: string) => {
      const answer = (await call('POST', '/dictation/snippets', {
        snippets: [{ trigger: trigger.trim(), replacement: expansion }],
      })) as { snippets?: Snippet[] } | null;
      return answer?.snippets?.[0] ?? null;
    },
    deleteSnippet: async (id: string) => {
      await call('DELETE', `/dictation/snippets/${encodeURIComponent(id)}`);
    },
    appProfiles: async () => listOf<AppProfile>(await call('GET', '/dictation/app-profiles')),
    storeAppProfile: async (profile: AppProfileChange) => {
      const answer = (await call('POST', '/dictation/app-profiles', { profiles: [profile] })) as { profiles?: AppProfile[] } | null;
      return answer?.profiles?.[0] ?? null;
    },
  };
}

export type DictationService = ReturnType<typeof createDictationService>;
