// A dictation service for the settings tests that keeps snippets and
// application profiles in memory, answering the way the cloud does.
import { vi } from 'vitest';
import type { DictationService } from '../../dictation/dictationService';
import type { AppProfile, AppProfileChange, Snippet } from '../../dictation/styles';

export function fakeDictationService(snippets: Snippet[] = [], profiles: AppProfile[] = []) {
  let next = 1;
  const unused = async () => {
    throw new Error('not used here');
  };
  const api = {
    history: unused,
    deleteHistoryItem: unused,
    clearHistory: unused,
    dictionary: unused,
    addWord: unused,
    deleteEntry: unused,
    snippets: vi.fn(async () => snippets),
    addSnippet: vi.fn(async (trigger: string, replacement: string): Promise<Snippet | null> => ({ id: `new-${next++}`, trigger: trigger.trim(), replacement, deleted_at: null })),
    deleteSnippet: vi.fn(async (_id: string) => {}),
    appProfiles: vi.fn(async () => profiles),
    storeAppProfile: vi.fn(
      async (change: AppProfileChange): Promise<AppProfile | null> => ({ id: `stored-${next++}`, tone_instructions: null, updated_at: '2026-03-01T09:00:00Z', ...change }),
    ),
  } satisfies DictationService;
  return api;
}


export const snippetRecord = (id: string, trigger: string, replacement = `${trigger} expanded`, deleted_at: string | null = null): Snippet => ({
  id,
  trigger,
  replacement,
  deleted_at,
});

export const profileRecord = (bundle_id: string, formatting: string | null, app_name: string | null = null): AppProfile => ({
  id: `p-${bundle_id}`,
  bundle_id,
  app_name,
  tone_instructions: null,
  formatting,
  updated_at: '2026-03-01T09:00:00Z',
});
