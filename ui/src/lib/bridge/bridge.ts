// The one bridge interface of the page: commands, events, and the window
// label, over whichever transport carries the messages.
import type { Answer, EventMessage, OutgoingMessage, Transport } from './protocol';

export interface BridgeEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T = unknown> = (event: BridgeEvent<T>) => void;
export type Unlisten = () => void;

export interface Bridge {
  readonly windowLabel: string;
  /** Resolves with the native result; rejects with the native error value (as a rule its text). */
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  /** Subscribes to an event sent to every window or to this one; resolves with the unsubscribe function. */
  listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten>;
  /** Like `listen`, but unsubscribes itself before the handler runs. */
  once<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten>;
  /** Sends to every window and to the native listeners. */
  emit(event: string, payload?: unknown): Promise<void>;
  /** Sends to the window with that label only. */
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
  /** How many handlers are subscribed to the event in this window. */
  listenerCount(event: string): number;
}

export function createBridge(transport: Transport): Bridge {
  const handlers = new Map<string, Set<EventHandler>>();

  transport.setEventSink((message: EventMessage) => {
    const set = handlers.get(message.event);
    if (!set) return;
    const delivery: BridgeEvent = { event: message.event, id: message.id, payload: message.payload };
    // A snapshot, so that a handler unsubscribing itself (once) does not skip the next one.
    for (const handler of [...set]) {
      try {
        handler(delivery);
      } catch (error) {
        console.error(`[bridge] handler of "${message.event}" failed:`, error);
      }
    }
  });

  const settle = async (message: OutgoingMessage): Promise<unknown> => {
    const answer: Answer = await transport.send(message);
    if (answer.ok) return answer.value ?? null;
    throw answer.error;
  };

  const subscribe = (event: string, handler: EventHandler): Unlisten => {
    let set = handlers.get(event);
    if (!set) {
      set = new Set();
      handlers.set(event, set);
    }
    set.add(handler);
    return () => {
      const current = handlers.get(event);
      if (!current) return;
      current.delete(handler);
      if (current.size === 0) handlers.delete(event);
    };
  };

  return {
    windowLabel: transport.windowLabel,
    invoke: <T>(cmd: string, args: Record<string, unknown> = {}) =>
      settle({ kind: 'invoke', cmd, args }) as Promise<T>,
    listen: <T>(event: string, handler: EventHandler<T>) =>
      Promise.resolve(subscribe(event, handler as EventHandler)),
    once: <T>(event: string, handler: EventHandler<T>) => {
      const unlisten = subscribe(event, (delivery) => {
        unlisten();
        (handler as EventHandler)(delivery);
      });
      return Promise.resolve(unlisten);
    },
    emit: async (event: string, payload: unknown = null) => {
      await settle({ kind: 'emit', event, payload, target: null });
    },
    emitTo: async (label: string, event: string, payload: unknown = null) => {
      await settle({ kind: 'emit', event, payload, target: label });
    },
    listenerCount: (event: string) => handlers.get(event)?.size ?? 0,
  };
}
