// The store files the page keeps, with the options each is opened with.
import { openStore, type Store, type StoreOptions } from './store';

export const STORE_FILES = {
  auth: { file: 'auth.json' },
  settings: { file: 'settings.json', autoSave: true },
  cloudSync: { file: 'cloud-sync.json' },
  promptsCache: { file: 'prompts-cache.json' },
  analytics: { file: 'analytics.json', defaults: { analyticsOptedIn: true } },
  preferences: { file: 'preferences.json', defaults: { show_recording_notification: true } },
  diagnostics: { file: 'diagnostics.json' },
} as const satisfies Record<string, StoreOptions & { file: string }>;

export type StoreName = keyof typeof STORE_FILES;

export function openKnownStore(name: StoreName): Promise<Store> {
  const { file, ...options } = STORE_FILES[name] as StoreOptions & { file: string };
  return openStore(file, options);
}
