// The browser-test transport: one WebSocket to the test host on 127.0.0.1.
// Calls carry an id and are answered by a "reply" frame with the same id;
// events arrive as event frames.
import { isEventMessage, type Answer, type EventMessage, type OutgoingMessage, type Transport } from '../protocol';

export interface WebSocketBridgeConfig {
  url: string;
  token: string;
}

declare global {
  interface Window {
    __VELMARIS_WS_BRIDGE__?: WebSocketBridgeConfig;
  }
}

interface Pending {
  resolve: (answer: Answer) => void;
  reject: (error: Error) => void;
}

export function bridgeSocketUrl(config: WebSocketBridgeConfig, windowLabel: string): string {
  const url = new URL(config.url);
  url.searchParams.set('token', config.token);
  url.searchParams.set('label', windowLabel);
  return url.toString();
}

export function websocketTransport(
  config: WebSocketBridgeConfig,
  windowLabel: string,
  Socket: typeof WebSocket = WebSocket,
): Transport {
  const socket = new Socket(bridgeSocketUrl(config, windowLabel));
  const pending = new Map<number, Pending>();
  const queued: string[] = [];
  let nextId = 1;
  let closed = false;
  let sink: (event: EventMessage) => void = () => {};

  socket.addEventListener('open', () => {
    for (const frame of queued.splice(0)) socket.send(frame);
  });
  socket.addEventListener('message', (event: MessageEvent) => {
    let message: Record<string, unknown>;
    try {
      message = JSON.parse(String(event.data)) as Record<string, unknown>;
    } catch {
      console.warn('[bridge] unreadable frame from the test host');
      return;
    }
    if (message.kind === 'reply' && typeof message.id === 'number') {
      const waiting = pending.get(message.id);
      if (!waiting) return;
      pending.delete(message.id);
      waiting.resolve(message.ok === true ? { ok: true, value: message.value } : { ok: false, error: message.error });
    } else if (isEventMessage(message)) {
      sink(message);
    }
  });
  socket.addEventListener('close', () => {
    closed = true;
    for (const waiting of pending.values()) waiting.reject(new Error('The bridge connection was closed'));
    pending.clear();
  });

  return {
    windowLabel,
    send(message: OutgoingMessage): Promise<Answer> {
      if (closed) return Promise.reject(new Error('The bridge connection was closed'));
      const id = nextId++;
      const frame = JSON.stringify({ ...message, id });
      return new Promise<Answer>((resolve, reject) => {
        pending.set(id, { resolve, reject });
        if (socket.readyState === Socket.OPEN) socket.send(frame);
        else queued.push(frame);
      });
    },
    setEventSink(next) {
      sink = next;
    },
  };
}
