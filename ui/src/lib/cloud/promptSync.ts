// The maker's current prompt texts from the platform's AI service, cached in
// `prompts-cache.json` and handed to the native prompt lookup.
import { invoke } from '../bridge';
import { openKnownStore } from '../storage/storeFiles';
import * as platform from './platformClient';

export const PROMPT_KEYS = [
  'chunk_system', 'chunk_user_template', 'combine_system', 'combine_user_template', 'final_system_template',
  'format_auto', 'format_prose', 'format_list', 'format_table', 'format_string', 'rag_system',
  'action_items_system', 'action_items_scan_system', 'briefing_game_plan_system', 'briefing_themes_system',
  'briefing_legacy_system', 'ask_velm_notes_rewrite', 'ask_velm_notes_edit', 'ask_velm_task_completion',
  'translate_markdown', 'translate_chat',
] as const;

const PREFIX = 'velmaris_';

export interface PromptCache {
  cacheVersion: 2;
  latestVersion: string;
  fetchedAt: string;
  latestUpdatedAt: string;
  prompts: Record<string, Record<string, string>>;
}

/** The key and language of a prompt name, or null for names of another kind. */
export function parsePromptName(name: string): { key: string; language: string } | null {
  if (!name.startsWith(PREFIX)) return null;
  const rest = name.slice(PREFIX.length);
  const split = rest.indexOf('__');
  const key = split < 0 ? rest : rest.slice(0, split);
  const language = split < 0 ? 'en' : rest.slice(split + 2) || 'en';
  return (PROMPT_KEYS as readonly string[]).includes(key) ? { key, language } : null;
}

export function isValidCache(value: unknown): value is PromptCache {
  if (value === null || typeof value !== 'object') return false;
  const c = value as Record<string, unknown>;
  return (
    c.cacheVersion === 2 &&
    typeof c.latestVersion === 'string' &&
    typeof c.fetchedAt === 'string' &&
    typeof c.latestUpdatedAt === 'string' &&
    c.prompts !== null &&
    typeof c.prompts === 'object' &&
    Object.values(c.prompts as object).every((v) => v !== null && typeof v === 'object')
  );
}

export async function syncPrompts(): Promise<boolean> {
  try {
    const listed = await platform.listPrompts();
    if (listed.length === 0) {
      console.info('[PromptSync] No prompts on the AI service; the built-in prompts stay in use');
      return false;
    }
    const enabled = listed.filter((p) => p.enabled !== false);
    if (enabled.length === 0) return false;
    const recognised = enabled
      .map((p) => ({ prompt: p, parsed: parsePromptName(String(p.name ?? '')) }))
      .filter((e) => e.parsed !== null);
    let latest: Record<string, unknown> | null = null;
    for (const { prompt } of recognised)
      if (!latest || String(prompt.updatedAt ?? '') > String(latest.updatedAt ?? '')) latest = prompt;
    const latestUpdatedAt = String(latest?.updatedAt ?? '');

    const store = await openKnownStore('promptsCache');
    const cached = await store.get('cachedPrompts');
    if (isValidCache(cached) && !(latestUpdatedAt > cached.latestUpdatedAt)) {
      console.info('Local prompts are up to date');
      return false;
    }
    const prompts: PromptCache['prompts'] = {};
    for (const { prompt, parsed } of recognised) {
      const { key, language } = parsed!;
      (prompts[key] ??= {})[language] = typeof prompt.persona === 'string' ? prompt.persona : '';
    }
    const record: PromptCache = {
      cacheVersion: 2,
      latestVersion: latest ? String(latest.version ?? 0) : '0.0',
      fetchedAt: new Date().toISOString(),
      latestUpdatedAt,
      prompts,
    };
    await store.set('cachedPrompts', record);
    await store.save();
    await invoke('prompts_save_cache', { promptsJson: JSON.stringify(record) }).catch((error: unknown) =>
      console.warn('[PromptSync] Handing the prompts to the native side failed:', error),
    );
    return true;
  } catch (error) {
    console.warn('[PromptSync] Prompt synchronisation failed:', error);
    return false;
  }
}
