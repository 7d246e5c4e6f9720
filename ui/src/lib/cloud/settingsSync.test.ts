import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import type { FakeCore } from '../bridge/transports/fake';
import { FakeStoreFiles } from '../bridge/transports/fakeStore';
import { protectKey, revealKey } from './keyCrypto';
import { isValidCache, parsePromptName, syncPrompts } from './promptSync';
import { buildSnapshot, normaliseDictionary, pullSettings, schedulePush, type SettingsSnapshot } from './settingsSync';
import { FakePlatform, userDocument } from './testing/fakePlatform';

let core: FakeCore;
let stores: FakeStoreFiles;
let platform: FakePlatform;

function nativeSettings() {
  core
    .handle('api_get_model_config', () => ({ provider: 'ollama', model: 'qwen2.5:3b', ollamaEndpoint: 'http://localhost:11434' }))
    .handle('api_get_transcript_config', () => ({ provider: 'deepgram', model: 'nova-3' }))
    .handle('api_get_api_key', () => 'sk-live-secret')
    .handle('api_get_transcript_api_key', () => 'dg-secret')
    .handle('get_language_preference', () => 'de')
    .handle('get_education_levels', () => 'graduate,astronaut')
    .handle('template_list_all', () => [])
    .handle('api_get_cleaning_config', () => ({ dictionary: ['Velmaris'] }));
}

const snapshot = (extra: Partial<SettingsSnapshot['settings']> = {}, lastSyncedAt = '2026-06-01T00:00:00.000Z') =>
  ({
    version: 1,
    lastSyncedAt,
    syncedFrom: { deviceId: 'other', platform: 'linux', appVersion: '1.5.19' },
    settings: {
      llm: { provider: 'claude', model: 'claude-3-5-sonnet' },
      transcription: { provider: 'deepgram', model: 'nova-3' },
      ...extra,
    },
    customContent: {},
  }) as unknown as SettingsSnapshot;

beforeEach(() => {
  for (const level of ['warn', 'info', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  core = installFakeCore();
  stores = new FakeStoreFiles(core);
  platform = new FakePlatform();
  localStorage.clear();
});

afterEach(() => vi.useRealTimers());

describe('the settings snapshot', () => {
  it('carries the settings but never a provider key', async () => {
    nativeSettings();
    const built = await buildSnapshot();
    expect(built.settings).toMatchObject({
      llm: { provider: 'ollama', model: 'qwen2.5:3b' },
      transcription: { provider: 'deepgram', model: 'nova-3' },
      language: 'de',
      educationLevels: ['graduate'],
      cleaning: { dictionary: ['Velmaris'] },
      app: { updateChannel: 'stable' },
    });
    expect(built.settings.apiKeys).toBeUndefined();
    expect(JSON.stringify(built)).not.toMatch(/secret/);
    expect(core.callsOf('api_get_api_key')).toHaveLength(0);
  });

  it('falls back to the defaults when the native reads fail', async () => {
    const built = await buildSnapshot();
    expect(built.settings.llm).toMatchObject({ provider: 'stonewisp', model: '' });
    expect(built.settings.transcription).toEqual({ provider: 'parakeet', model: 'parakeet-tdt-0.6b-v3-int8' });
  });
});

describe('pullSettings', () => {
  const serve = (payload: unknown) =>
    platform.on('GET /auth/validate_token', () => ({ body: userDocument({ user_profile: { payload } }) }));

  beforeEach(() => {
    core.handle('api_get_model_config', () => ({ provider: 'ollama', model: 'qwen2.5:3b' }));
    for (const cmd of ['api_save_model_config', 'api_save_transcript_config', 'api_save_api_key_only', 'set_language_preference'])
      core.handle(cmd, () => null);
  });

  it('reads the keys of an older snapshot and keeps them on this device only', async () => {
    const older = snapshot({ apiKeys: { anthropic: await protectKey('sk-ant-1', 'u-7'), openRouter: 'or-plain' } });
    serve(older);
    await expect(pullSettings('u-7')).resolves.toEqual({ applied: true, empty: false });
    expect(core.callsOf('api_save_api_key_only').map((c) => c.args)).toEqual([
      { provider: 'claude', apiKey: 'sk-ant-1' },
      { provider: 'openrouter', apiKey: 'or-plain' },
    ]);
    expect(platform.callsTo('PUT /users/u-7/profile')).toHaveLength(0);
    expect(stores.saved.get('cloud-sync.json')?.lastCloudSyncAt).toBe(older.lastSyncedAt);
  });

  it('skips a key that cannot be read with this user id', async () => {
    serve(snapshot({ apiKeys: { groq: await protectKey('gsk', 'someone-else') } }));
    await expect(pullSettings('u-7')).resolves.toMatchObject({ applied: true });
    expect(core.callsOf('api_save_api_key_only')).toHaveLength(0);
    expect(console.warn).toHaveBeenCalledWith('[SettingsSync] Failed to apply API key for', 'groq');
  });

  it('keeps an on-device model on the first sync, taking provider and endpoint from the snapshot', async () => {
    serve(snapshot({ llm: { provider: 'ollama', model: 'llama3', ollamaEndpoint: 'http://box:11434' } }));
    await pullSettings('u-7');
    expect(core.callsOf('api_save_model_config')[0].args).toMatchObject({
      provider: 'ollama',
      model: 'qwen2.5:3b',
      ollamaEndpoint: 'http://box:11434',
      whisperModel: 'nova-3',
      apiKey: null,
    });
  });

  it.each([
    ['a snapshot of another version', { ...snapshot(), version: 2 }, { applied: false, empty: false }],
    ['an empty profile', null, { applied: false, empty: true }],
  ])('applies nothing for %s', async (_case, payload, result) => {
    serve(payload);
    await expect(pullSettings('u-7')).resolves.toEqual(result);
    expect(core.callsOf('api_save_model_config')).toHaveLength(0);
  });

  it('pushes the local settings instead when they are newer', async () => {
    stores.seed('cloud-sync.json', { lastCloudSyncAt: '2026-07-01T00:00:00.000Z' });
    serve(snapshot());
    platform.on('PUT /users/u-7/profile', () => ({ body: {} }));
    await expect(pullSettings('u-7')).resolves.toMatchObject({ applied: false });
    expect(core.callsOf('api_save_model_config')).toHaveLength(0);
    const pushed = platform.callsTo('PUT /users/u-7/profile')[0].body as { profile: { payload: SettingsSnapshot } };
    expect(pushed.profile.payload.settings.apiKeys).toBeUndefined();
  });
});

describe('schedulePush', () => {
  it('makes one push 2 s after the last of two changes', async () => {
    vi.useFakeTimers();
    platform.on('PUT /users/u-7/profile', () => ({ body: {} }));
    schedulePush('u-7');
    await vi.advanceTimersByTimeAsync(1000);
    schedulePush('u-7');
    await vi.advanceTimersByTimeAsync(1900);
    expect(platform.callsTo('PUT /users/u-7/profile')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(200);
    await vi.waitFor(() => expect(platform.callsTo('PUT /users/u-7/profile')).toHaveLength(1));
  });
});

describe('normaliseDictionary', () => {
  it('keeps the first of a lower-cased word, trims arrows and keeps at most 500', () => {
    expect(normaliseDictionary(['Foo', 'foo -> bar', ' Baz->Qux ', '->x', 'Solo -> ', 7])).toEqual([
      'Foo',
      'Baz -> Qux',
      'Solo',
    ]);
    expect(normaliseDictionary(Array.from({ length: 600 }, (_, i) => `w${i}`))).toHaveLength(500);
  });
});

describe('key protection', () => {
  it('round-trips for the same user and refuses another', async () => {
    const sealed = await protectKey('sk-1', 'u-7');
    expect(sealed).toMatch(/^enc:[A-Za-z0-9+/=]+$/);
    await expect(revealKey(sealed, 'u-7')).resolves.toBe('sk-1');
    await expect(revealKey(sealed, 'u-8')).rejects.toBeDefined();
    await expect(revealKey('plain', 'u-8')).resolves.toBe('plain');
  });
});

describe('prompt synchronisation', () => {
  it.each([
    ['velmaris_rag_system', { key: 'rag_system', language: 'en' }],
    ['velmaris_rag_system__de', { key: 'rag_system', language: 'de' }],
    ['velmaris_rag_system__', { key: 'rag_system', language: 'en' }],
    ['velmaris_unknown_key__de', null],
    ['other_rag_system', null],
  ])('reads the name %s', (name, parsed) => {
    expect(parsePromptName(name)).toEqual(parsed);
  });

  it('stores new prompts and hands them to the native side; a version 1 cache counts as none', async () => {
    stores.seed('prompts-cache.json', {
      cachedPrompts: { cacheVersion: 1, latestVersion: '9', fetchedAt: 'x', latestUpdatedAt: '2099', prompts: {} },
    });
    platform.on('GET /prompts', (call) => {
      expect(Object.fromEntries(call.url.searchParams)).toEqual({ search: 'velmaris_', records: '250', status: 'active' });
      return {
        body: {
          data: [
            { id: '1', attributes: { name: 'velmaris_rag_system__de', persona: 'Du bist', version: 3, updatedAt: '2026-02-01', enabled: true } },
            { id: '2', attributes: { name: 'velmaris_rag_system', persona: 'You are', version: 2, updatedAt: '2026-01-01', enabled: true } },
            { id: '3', attributes: { name: 'velmaris_not_a_key', persona: 'x', updatedAt: '2027-01-01', enabled: true } },
          ],
        },
      };
    });
    core.handle('prompts_save_cache', () => null);
    await expect(syncPrompts()).resolves.toBe(true);
    const record = JSON.parse(String(core.callsOf('prompts_save_cache')[0].args.promptsJson));
    expect(isValidCache(record)).toBe(true);
    expect(record).toMatchObject({ latestVersion: '3', latestUpdatedAt: '2026-02-01', prompts: { rag_system: { de: 'Du bist', en: 'You are' } } });
    await expect(syncPrompts()).resolves.toBe(false);
  });
});
