// One settings snapshot per user in the account platform's profile: pushed
// after local changes (debounced) and pulled and applied when a session is
// restored. Provider keys never leave this device: the snapshot carries none,
// and keys that an older snapshot still holds (protected form) are applied
// here only.
import { invoke } from '../bridge';
import { APP_VERSION } from './appInfo';
import * as platform from './platformClient';
import { revealKey } from './keyCrypto';
import { readCursor, writeCursor } from './syncCursors';

type Raw = Record<string, unknown>;
const PUSH_DEBOUNCE_MS = 2000;
const ON_DEVICE_MODELS = ['ministral-3:3b', 'qwen2.5:3b'];
const KNOWN_LEVELS = ['high_school', 'undergraduate', 'graduate', 'vocational', 'technical', 'test_prep', 'continuing_ed'];
const DICTIONARY_LIMIT = 500;

export interface SettingsSnapshot {
  version: 1;
  lastSyncedAt: string;
  syncedFrom: { deviceId: string; platform: string; appVersion: string };
  settings: {
    llm: { provider: string; model: string; ollamaEndpoint?: string | null };
    transcription: { provider: string; model: string };
    apiKeys?: Record<string, string>;
    autoPause: { enabled: boolean; timeoutMinutes: number; pausedTimeoutMinutes: number; useAppHeuristic: boolean };
    notifications: {
      recordingNotifications: boolean;
      timeBasedReminders: boolean;
      meetingReminders: boolean;
      notificationSound: boolean;
      showRecordingNotification: boolean;
    };
    recording: { autoSave: true };
    app: { updateChannel: 'rc' | 'stable' };
    language?: string;
    educationLevels?: string[];
    country?: string;
    translateAiOutput?: boolean;
    cleaning?: { dictionary: string[] };
  };
  customContent: {
    templates?: { id: string; name: string; description: string; content: string; isFavorite: boolean }[];
    systemPrompt?: string;
  };
}

const isObject = (v: unknown): v is Raw => v !== null && typeof v === 'object' && !Array.isArray(v);
const optObject = (v: unknown) => v === undefined || isObject(v);

export function isValidSnapshot(value: unknown): value is SettingsSnapshot {
  if (!isObject(value) || value.version !== 1 || typeof value.lastSyncedAt !== 'string') return false;
  if (!isObject(value.syncedFrom) || !isObject(value.settings) || !isObject(value.customContent)) return false;
  const s = value.settings;
  if (!['llm', 'apiKeys', 'transcription', 'notifications', 'autoPause'].every((k) => optObject(s[k]))) return false;
  if (s.cleaning !== undefined && !(isObject(s.cleaning) && (s.cleaning.dictionary === undefined || Array.isArray(s.cleaning.dictionary))))
    return false;
  return value.customContent.templates === undefined || Array.isArray(value.customContent.templates);
}

/** Word or "word -> replacement"; de-duplicated by the lower-cased word, first kept, at most 500. */
export function normaliseDictionary(entries: unknown[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const entry of entries) {
    if (typeof entry !== 'string') continue;
    const arrow = entry.indexOf('->');
    const word = (arrow < 0 ? entry : entry.slice(0, arrow)).trim();
    const replacement = arrow < 0 ? '' : entry.slice(arrow + 2).trim();
    if (!word || seen.has(word.toLowerCase())) continue;
    seen.add(word.toLowerCase());
    out.push(replacement ? `${word} -> ${replacement}` : word);
    if (out.length === DICTIONARY_LIMIT) break;
  }
  return out;
}

async function read<T>(label: string, cmd: string, args: Raw = {}): Promise<T | null> {
  try {
    return await invoke<T>(cmd, args);
  } catch (error) {
    console.warn(`[SettingsSync] Failed to read ${label}:`, error);
    return null;
  }
}

async function write(label: string, cmd: string, args: Raw): Promise<void> {
  try {
    await invoke(cmd, args);
  } catch (error) {
    console.warn(`[SettingsSync] Failed to apply ${label}:`, error);
  }
}

function platformName(): string {
  const agent = navigator.userAgent.toLowerCase();
  return agent.includes('mac') ? 'macos' : agent.includes('win') ? 'windows' : 'linux';
}

async function deviceId(): Promise<string> {
  const known = await readCursor('deviceId');
  if (known) return known;
  const id = crypto.randomUUID();
  await writeCursor('deviceId', id);
  return id;
}

const bool = (v: unknown, fallback: boolean) => (typeof v === 'boolean' ? v : fallback);
const num = (v: unknown, fallback: number) => (typeof v === 'number' ? v : fallback);

export async function buildSnapshot(): Promise<SettingsSnapshot> {
  const model = (await read<Raw>('model configuration', 'api_get_model_config')) ?? {};
  const transcript = (await read<Raw>('transcript configuration', 'api_get_transcript_config')) ?? {};
  const pause = (await read<Raw>('auto-pause settings', 'get_auto_pause_settings')) ?? {};
  const notes = (await read<Raw>('notification settings', 'get_notification_settings')) ?? {};
  const prefs = isObject(notes.notification_preferences) ? notes.notification_preferences : {};
  const channel = await read<string>('update channel', 'get_update_channel');
  const language = await read<string | null>('language', 'get_language_preference');
  const levels = await read<string | null>('education levels', 'get_education_levels');
  const country = await read<string | null>('country', 'get_country');
  const translate = await read<boolean>('translation layer', 'get_translation_layer_enabled');
  const cleaning = await read<Raw>('cleaning configuration', 'api_get_cleaning_config');
  const prompt = await read<string | Raw>('system prompt', 'rag_get_system_prompt');
  const templates = (await read<Raw[]>('templates', 'template_list_all')) ?? [];

  const own: NonNullable<SettingsSnapshot['customContent']['templates']> = [];
  for (const t of templates) {
    if (t.is_builtin === true || t.isBuiltin === true) continue;
    const full = await read<Raw>('template', 'template_get', { templateId: t.id });
    if (!full) continue;
    own.push({
      id: String(t.id),
      name: String(full.name ?? t.name ?? ''),
      description: String(full.description ?? ''),
      content: JSON.stringify(full),
      isFavorite: t.is_favorite === true || t.isFavorite === true,
    });
  }

  const snapshot: SettingsSnapshot = {
    version: 1,
    lastSyncedAt: new Date().toISOString(),
    syncedFrom: { deviceId: await deviceId(), platform: platformName(), appVersion: APP_VERSION },
    settings: {
      llm: {
        provider: String(model.provider ?? 'stonewisp'),
        model: String(model.model ?? ''),
        ollamaEndpoint: (model.ollamaEndpoint ?? model.ollama_endpoint ?? null) as string | null,
      },
      transcription: {
        provider: String(transcript.provider ?? 'parakeet'),
        model: String(transcript.model ?? 'parakeet-tdt-0.6b-v3-int8'),
      },
      autoPause: {
        enabled: bool(pause.enabled, false),
        timeoutMinutes: num(pause.timeout_minutes ?? pause.timeoutMinutes, 3),
        pausedTimeoutMinutes: num(pause.paused_timeout_minutes ?? pause.pausedTimeoutMinutes, 30),
        useAppHeuristic: bool(pause.use_app_heuristic ?? pause.useAppHeuristic, false),
      },
      notifications: {
        recordingNotifications: bool(notes.recording_notifications, true),
        timeBasedReminders: bool(notes.time_based_reminders, false),
        meetingReminders: bool(notes.meeting_reminders, false),
        notificationSound: bool(notes.notification_sound, true),
        showRecordingNotification: bool(prefs.show_recording_started, true),
      },
      recording: { autoSave: true },
      app: { updateChannel: channel === 'rc' ? 'rc' : 'stable' },
    },
    customContent: { templates: own },
  };
  const s = snapshot.settings;
  if (language) s.language = language;
  const levelList = typeof levels === 'string' ? levels.split(',').map((l) => l.trim()).filter((l) => KNOWN_LEVELS.includes(l)) : [];
  if (levelList.length > 0) s.educationLevels = levelList;
  if (country) s.country = country;
  if (typeof translate === 'boolean') s.translateAiOutput = translate;
  const dictionary = Array.isArray(cleaning?.dictionary) ? (cleaning.dictionary as string[]) : [];
  if (dictionary.length > 0) s.cleaning = { dictionary };
  const promptText = typeof prompt === 'string' ? prompt : typeof prompt?.prompt === 'string' ? prompt.prompt : '';
  if (promptText && !promptText.startsWith('You are a helpful assistant')) snapshot.customContent.systemPrompt = promptText;
  return snapshot;
}

const LLM_KEY_PROVIDERS: Record<string, string> = { groq: 'groq', openai: 'openai', anthropic: 'claude', openRouter: 'openrouter' };
const TRANSCRIPT_KEYS = ['deepgram', 'elevenLabs'];

/** Applies a downloaded snapshot, each step alone; keys it still holds are kept on this device only. */
export async function applySnapshot(snapshot: SettingsSnapshot, uniqueId: string, firstSync: boolean): Promise<void> {
  const s = snapshot.settings;
  const llm = s.llm ?? { provider: 'stonewisp', model: '' };
  const transcription = s.transcription ?? { provider: 'parakeet', model: '' };
  const local = (await read<Raw>('model configuration', 'api_get_model_config')) ?? {};
  const localModel = String(local.model ?? '');
  const model = firstSync && ON_DEVICE_MODELS.includes(localModel) ? localModel : llm.model;
  await write('model configuration', 'api_save_model_config', {
    provider: llm.provider,
    model,
    whisperModel: transcription.model,
    apiKey: null,
    ollamaEndpoint: llm.ollamaEndpoint ?? null,
  });
  await write('transcript configuration', 'api_save_transcript_config', {
    provider: transcription.provider,
    model: transcription.model,
    apiKey: null,
  });
  for (const [name, stored] of Object.entries(s.apiKeys ?? {})) {
    if (typeof stored !== 'string' || !stored) continue;
    try {
      const key = await revealKey(stored, uniqueId);
      if (TRANSCRIPT_KEYS.includes(name))
        await invoke('api_save_transcript_config', { provider: transcription.provider, model: transcription.model, apiKey: key });
      else if (LLM_KEY_PROVIDERS[name]) await invoke('api_save_api_key_only', { provider: LLM_KEY_PROVIDERS[name], apiKey: key });
    } catch {
      console.warn('[SettingsSync] Failed to apply API key for', name);
    }
  }
  if (s.notifications) {
    const current = (await read<Raw>('notification settings', 'get_notification_settings')) ?? {};
    const n = s.notifications;
    const prefs = isObject(current.notification_preferences) ? current.notification_preferences : {};
    await write('notification settings', 'set_notification_settings', {
      settings: {
        ...current,
        recording_notifications: n.recordingNotifications,
        time_based_reminders: n.timeBasedReminders,
        meeting_reminders: n.meetingReminders,
        notification_sound: n.notificationSound,
        notification_preferences: {
          ...prefs,
          show_recording_started: n.showRecordingNotification,
          show_recording_stopped: n.showRecordingNotification,
        },
      },
    });
  }
  const localTemplates = (await read<Raw[]>('templates', 'template_list_all')) ?? [];
  const known = new Set(localTemplates.map((t) => String(t.id)));
  for (const t of snapshot.customContent.templates ?? []) {
    if (known.has(t.id)) continue;
    try {
      const content = JSON.parse(t.content) as Raw;
      await write('template', 'template_create', {
        template: { name: content.name ?? t.name, description: content.description ?? t.description, sections: content.sections ?? [] },
      });
    } catch (error) {
      console.warn('[SettingsSync] Failed to apply template', t.id, error);
    }
  }
  if (s.app?.updateChannel) await write('update channel', 'set_update_channel', { channel: s.app.updateChannel });
  if (s.language) await write('language', 'set_language_preference', { language: s.language });
  const levels = (s.educationLevels ?? []).filter((l) => KNOWN_LEVELS.includes(l));
  if (levels.length > 0) await write('education levels', 'set_education_levels', { levels: levels.join(',') });
  if (s.country && /^[A-Z]{2}$/.test(s.country)) await write('country', 'set_country', { country: s.country });
  if (typeof s.translateAiOutput === 'boolean')
    await write('translation layer', 'set_translation_layer_enabled', { enabled: s.translateAiOutput });
  if (s.cleaning?.dictionary && s.cleaning.dictionary.length > 0) {
    const current = (await read<Raw>('cleaning configuration', 'api_get_cleaning_config')) ?? {
      enabled: true,
      model_name: '',
      batch_size: 5,
      batch_timeout_seconds: 15,
      dictionary: [],
      context_prompt: '',
    };
    const dictionary = normaliseDictionary([...(Array.isArray(current.dictionary) ? current.dictionary : []), ...s.cleaning.dictionary]);
    await write('cleaning configuration', 'api_save_cleaning_config', { configData: { ...current, dictionary } });
    window.dispatchEvent(new Event('cleaning-config-changed'));
  }
  if (snapshot.customContent.systemPrompt)
    await write('system prompt', 'rag_save_system_prompt', { prompt: snapshot.customContent.systemPrompt });
  await writeCursor('lastCloudSyncAt', snapshot.lastSyncedAt);
}

// --- the queue ---------------------------------------------------------------

let queue: Promise<unknown> = Promise.resolve();
function enqueue<T>(work: () => Promise<T>): Promise<T> {
  const run = queue.then(work, work);
  queue = run.catch(() => undefined);
  return run;
}

async function push(uniqueId: string, forced: boolean): Promise<void> {
  const snapshot = await buildSnapshot();
  await platform.writeProfile(uniqueId, snapshot);
  if (forced) await writeCursor('lastCloudSyncAt', snapshot.lastSyncedAt);
}

let pushTimer: ReturnType<typeof setTimeout> | null = null;

export function schedulePush(uniqueId: string): void {
  cancelPush();
  pushTimer = setTimeout(() => {
    pushTimer = null;
    void enqueue(() => push(uniqueId, false)).catch((error: unknown) =>
      console.error('[SettingsSync] Failed to push settings to cloud:', error),
    );
  }, PUSH_DEBOUNCE_MS);
}

export function pushNow(uniqueId: string): Promise<void> {
  cancelPush();
  return enqueue(() => push(uniqueId, true));
}

export function cancelPush(): void {
  if (pushTimer) clearTimeout(pushTimer);
  pushTimer = null;
}

export interface PullResult {
  applied: boolean;
  /** The profile held no snapshot (a fresh account). */
  empty: boolean;
}

export function pullSettings(uniqueId: string): Promise<PullResult> {
  return enqueue(async () => {
    try {
      const { payload } = await platform.currentUserWithProfile();
      if (payload === null || payload === undefined) {
        console.info('No cloud settings found, this is a fresh account');
        return { applied: false, empty: true };
      }
      if (!isValidSnapshot(payload)) return { applied: false, empty: false };
      const last = await readCursor('lastCloudSyncAt');
      if (last && !(payload.lastSyncedAt > last)) {
        await push(uniqueId, false).catch((error: unknown) => console.warn('[SettingsSync] Failed to push newer local settings:', error));
        return { applied: false, empty: false };
      }
      await applySnapshot(payload, uniqueId, !last);
      return { applied: true, empty: false };
    } catch (error) {
      console.error('[SettingsSync] Pull failed:', error);
      return { applied: false, empty: false };
    }
  });
}
