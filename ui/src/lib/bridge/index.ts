// The page's entry to the native core. The transport is installed once at
// page start (or by a test); everything else calls these functions.
import { createBridge, type Bridge, type EventHandler, type Unlisten } from './bridge';
import { errorText } from './errors';
import type { Transport } from './protocol';

export type { BridgeEvent, EventHandler, Unlisten } from './bridge';
export { errorText, logFailure, showFailure } from './errors';
export { assetUrl } from './assets';

let current: Bridge | null = null;

export function installTransport(transport: Transport): Bridge {
  current = createBridge(transport);
  return current;
}

function viaBridge<R>(use: (bridge: Bridge) => Promise<R>): Promise<R> {
  return current ? use(current) : Promise.reject(new Error('The native bridge is not available'));
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return viaBridge((b) => b.invoke<T>(cmd, args));
}

export const DEFAULT_TIMEOUT_MS = 30000;

/**
 * `invoke` raced against a timer. When the timer wins the call rejects with
 * "<cmd> timed out after <ms>ms"; the native call is not cancelled and its
 * late answer is dropped.
 */
export function invokeWithTimeout<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
  timeoutMs: number = DEFAULT_TIMEOUT_MS,
): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${cmd} timed out after ${timeoutMs}ms`)), timeoutMs);
    invoke<T>(cmd, args).then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

/** Resolves like `pending`, except that a "Local AI blocked" failure yields the fallback. */
export async function withLocalAiFallback<T>(pending: Promise<T>, fallback: T): Promise<T> {
  try {
    return await pending;
  } catch (error) {
    if (errorText(error).includes('Local AI blocked')) return fallback;
    throw error;
  }
}

export function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  return viaBridge((b) => b.listen(event, handler));
}

export function once<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  return viaBridge((b) => b.once(event, handler));
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return viaBridge((b) => b.emit(event, payload));
}

export function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  return viaBridge((b) => b.emitTo(label, event, payload));
}

/** Handlers subscribed to the event in this window (0 without a bridge). */
export function listenerCount(event: string): number {
  return current?.listenerCount(event) ?? 0;
}
