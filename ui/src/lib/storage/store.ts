// Key-value store files of the framework's store facility (JSON files in the
// application's data folder, shared with the native side). Defaults are the
// values this handle reports for keys that were never written.
import { invoke, type Unlisten } from '../bridge';
import { subscribe } from '../bridge/subscription';

export interface StoreOptions {
  defaults?: Record<string, unknown>;
  /** Write every change to disk at once; otherwise the caller calls `save`. */
  autoSave?: boolean;
}

interface StoreChange {
  resourceId: number;
  key: string;
  exists: boolean;
  value: unknown;
}

export class Store {
  constructor(
    readonly file: string,
    private readonly rid: number,
    private readonly defaults: Record<string, unknown>,
  ) {}

  /** The value, the default when the key was never written, or undefined. */
  async get<T = unknown>(key: string): Promise<T | undefined> {
    const answer = await invoke<{ exists: boolean; value: unknown }>('plugin:store|get', { rid: this.rid, key });
    return (answer.exists ? answer.value : this.defaults[key]) as T | undefined;
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke('plugin:store|set', { rid: this.rid, key, value });
  }

  /** Whether the key is written in the file (defaults do not count). */
  has(key: string): Promise<boolean> {
    return invoke<boolean>('plugin:store|has', { rid: this.rid, key });
  }

  delete(key: string): Promise<boolean> {
    return invoke<boolean>('plugin:store|delete', { rid: this.rid, key });
  }

  async save(): Promise<void> {
    await invoke('plugin:store|save', { rid: this.rid });
  }

  /** Watches one key of this store; the callback gets the new value (the default once deleted). */
  onKeyChange<T = unknown>(key: string, callback: (value: T | undefined) => void): Unlisten {
    return this.onChange((changedKey, value) => {
      if (changedKey === key) callback(value as T | undefined);
    });
  }

  /** Watches every key of this store, and only of this store. */
  onChange(callback: (key: string, value: unknown) => void): Unlisten {
    return subscribe<StoreChange>('store://change', ({ payload }) => {
      if (payload.resourceId !== this.rid) return;
      callback(payload.key, payload.exists ? payload.value : this.defaults[payload.key]);
    });
  }
}

/** Opens a store file; the same file opened twice is the same store underneath. */
export async function openStore(file: string, options: StoreOptions = {}): Promise<Store> {
  const rid = await invoke<number>('plugin:store|load', { path: file, autoSave: options.autoSave ?? false });
  return new Store(file, rid, options.defaults ?? {});
}
