// The in-memory core for Vitest: a command table, and an event hub shared by
// several simulated windows, with the same routing as the real core.
import type { Answer, EventMessage, OutgoingMessage, Transport } from '../protocol';

export type FakeCommand = (args: Record<string, unknown>, fromWindow: string) => unknown;
export type NativeListener = (payload: unknown, fromWindow: string) => void;

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
  window: string;
}

export class FakeCore {
  readonly calls: RecordedCall[] = [];
  private readonly commands = new Map<string, FakeCommand>();
  private readonly windows = new Map<string, (event: EventMessage) => void>();
  private readonly nativeListeners = new Map<string, Set<{ listener: NativeListener; label: string | null }>>();
  private nextEventId = 1;

  /** Answers `cmd` with the handler's value; a thrown or rejected value becomes the error. */
  handle(cmd: string, handler: FakeCommand): this {
    this.commands.set(cmd, handler);
    return this;
  }

  /** A transport for one simulated window. */
  window(label = 'main'): Transport {
    this.windows.set(label, () => {});
    return {
      windowLabel: label,
      send: (message) => this.receive(message, label),
      setEventSink: (sink) => {
        this.windows.set(label, sink);
      },
    };
  }

  /** An event from the native side: to every window (target null) or to one label. */
  emit(event: string, payload: unknown = null, target: string | null = null): void {
    this.route(event, payload, target, 'native');
  }

  /**
   * A native listener, as the core's own subscribers to page events. Without
   * a label it hears events to every window; with one, also those to that window.
   */
  onEvent(event: string, listener: NativeListener, label: string | null = null): () => void {
    let set = this.nativeListeners.get(event);
    if (!set) {
      set = new Set();
      this.nativeListeners.set(event, set);
    }
    const entry = { listener, label };
    set.add(entry);
    return () => set.delete(entry);
  }

  callsOf(cmd: string): RecordedCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  private async receive(message: OutgoingMessage, from: string): Promise<Answer> {
    if (message.kind === 'emit') {
      this.route(message.event, message.payload, message.target, from);
      return { ok: true, value: null };
    }
    this.calls.push({ cmd: message.cmd, args: message.args, window: from });
    const command = this.commands.get(message.cmd);
    if (!command) return { ok: false, error: `Command ${message.cmd} not found` };
    try {
      const value = await command(message.args, from);
      return { ok: true, value: value ?? null };
    } catch (error) {
      return { ok: false, error: error instanceof Error ? error.message : error };
    }
  }

  private route(event: string, payload: unknown, target: string | null, from: string): void {
    for (const [label, sink] of this.windows) {
      if (target === null || target === label) sink({ kind: 'event', event, id: this.nextEventId++, payload });
    }
    for (const { listener, label } of this.nativeListeners.get(event) ?? []) {
      if (target === null || target === label) listener(payload, from);
    }
  }
}
