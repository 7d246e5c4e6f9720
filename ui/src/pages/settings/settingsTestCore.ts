// A fake core answering what the settings screens ask, with in-memory store
// files, for the component tests.
import type { FakeCore } from '../../lib/bridge/transports/fake';
import { installFakeCore } from '../../test/fakeCore';
import type { SettingsAccount } from './settingsAccount';

export interface SettingsCore {
  core: FakeCore;
  files: Map<string, Map<string, unknown>>;
}

export function installSettingsCore(answers: Record<string, (args: Record<string, unknown>) => unknown> = {}): SettingsCore {
  const core = installFakeCore();
  const files = new Map<string, Map<string, unknown>>();
  const byRid: string[] = [];
  const file = (rid: unknown) => files.get(byRid[Number(rid)])!;
  core.handle('plugin:store|load', ({ path }) => {
    const name = String(path);
    if (!files.has(name)) files.set(name, new Map());
    byRid.push(name);
    return byRid.length - 1;
  });
  core.handle('plugin:store|get', ({ rid, key }) => {
    const store = file(rid);
    return { exists: store.has(String(key)), value: store.get(String(key)) ?? null };
  });
  core.handle('plugin:store|set', ({ rid, key, value }) => void file(rid).set(String(key), value));
  core.handle('plugin:store|save', () => null);
  core.handle('get_notification_settings', () => ({
    notification_preferences: { show_recording_started: true, show_recording_stopped: true },
    action_items_due_notifications: true,
    action_items_reminder_time: 'morning',
    action_items_snooze_minutes: 30,
  }));
  core.handle('set_notification_settings', () => null);
  core.handle('get_translation_layer_enabled', () => false);
  core.handle('get_database_directory', () => '/data/velmaris');
  core.handle('get_default_recordings_folder_path', () => '/home/me/Recordings');
  core.handle('set_language_preference', () => null);
  core.handle('telemetry_get_settings', () => ({ include_debug_events: false }));
  core.handle('api_get_transcript_config', () => null);
  for (const [name, body] of Object.entries(answers)) core.handle(name, body);
  return { core, files };
}

/** An account for the tab tests whose operations succeed and do nothing. */
export function testAccount(overrides: Partial<SettingsAccount> = {}): SettingsAccount {
  return {
    user: null,
    isDeveloper: false,
    isLoading: false,
    signOut: async () => {},
    changePassword: async () => {},
    openSignIn: () => {},
    syncSettingsToCloud: async () => {},
    ...overrides,
  };
}
