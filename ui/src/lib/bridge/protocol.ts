// The JSON messages that travel between the page and the native core
// (docs/bridge-protocol.md). All three transports carry exactly these.

export interface InvokeMessage {
  kind: 'invoke';
  cmd: string;
  args: Record<string, unknown>;
}

export interface EmitMessage {
  kind: 'emit';
  event: string;
  payload: unknown;
  /** null: every window and the native listeners; a label: that window only. */
  target: string | null;
}

export type OutgoingMessage = InvokeMessage | EmitMessage;

export type Answer = { ok: true; value: unknown } | { ok: false; error: unknown };

export interface EventMessage {
  kind: 'event';
  event: string;
  id: number;
  payload: unknown;
}

/**
 * One way of carrying messages. `send` resolves with the core's answer; a
 * transport failure (connection lost, handler missing) rejects with an Error.
 * `setEventSink` is called once by the bridge; the transport hands every
 * event delivered to this window to that sink.
 */
export interface Transport {
  readonly windowLabel: string;
  send(message: OutgoingMessage): Promise<Answer>;
  setEventSink(sink: (event: EventMessage) => void): void;
}

export function isEventMessage(value: unknown): value is EventMessage {
  if (typeof value !== 'object' || value === null) return false;
  const m = value as Record<string, unknown>;
  return m.kind === 'event' && typeof m.event === 'string' && typeof m.id === 'number';
}

export function isAnswer(value: unknown): value is Answer {
  if (typeof value !== 'object' || value === null) return false;
  return typeof (value as Record<string, unknown>).ok === 'boolean';
}
