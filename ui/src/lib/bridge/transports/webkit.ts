// The real program's transport: WebKitGTK's script-message handler "velmaris"
// carries calls (its promise resolves with the answer); the core delivers
// events through the bootstrap object's `deliver`.
import { isAnswer, isEventMessage, type Answer, type EventMessage, type Transport } from '../protocol';

interface ScriptMessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

export interface NativeBootstrap {
  windowLabel: string;
  deliver: (message: EventMessage | string) => void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, ScriptMessageHandler | undefined> };
    __VELMARIS_BRIDGE__?: NativeBootstrap;
  }
}

export function nativeHandler(w: Window): ScriptMessageHandler | undefined {
  return w.webkit?.messageHandlers?.velmaris;
}

export function webkitTransport(w: Window): Transport | null {
  const handler = nativeHandler(w);
  if (!handler) return null;
  const bootstrap = w.__VELMARIS_BRIDGE__;
  return {
    windowLabel: bootstrap?.windowLabel ?? 'main',
    async send(message): Promise<Answer> {
      const answer: unknown = await handler.postMessage(message);
      if (!isAnswer(answer)) throw new Error('The native core sent a malformed answer');
      return answer;
    },
    setEventSink(sink) {
      if (!bootstrap) return;
      bootstrap.deliver = (message) => {
        const parsed: unknown = typeof message === 'string' ? JSON.parse(message) : message;
        if (isEventMessage(parsed)) sink(parsed);
      };
    },
  };
}
