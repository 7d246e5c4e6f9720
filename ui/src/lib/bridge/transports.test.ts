import { describe, expect, it } from 'vitest';
import { createBridge } from './bridge';
import { webkitTransport, type NativeBootstrap } from './transports/webkit';
import { bridgeSocketUrl, websocketTransport } from './transports/websocket';

/** A socket that records frames and lets the test play the test host. */
class ScriptedSocket extends EventTarget {
  static OPEN = 1;
  static last: ScriptedSocket;
  readyState = 0;
  sent: Record<string, unknown>[] = [];
  constructor(readonly url: string) {
    super();
    ScriptedSocket.last = this;
  }
  send(frame: string) {
    this.sent.push(JSON.parse(frame) as Record<string, unknown>);
  }
  open() {
    this.readyState = 1;
    this.dispatchEvent(new Event('open'));
  }
  receive(message: unknown) {
    this.dispatchEvent(new MessageEvent('message', { data: JSON.stringify(message) }));
  }
  close() {
    this.readyState = 3;
    this.dispatchEvent(new Event('close'));
  }
}

const config = { url: 'ws://127.0.0.1:40123/bridge', token: 'secret-token' };
const connect = () =>
  createBridge(websocketTransport(config, 'main', ScriptedSocket as unknown as typeof WebSocket));

describe('WebSocket transport', () => {
  it('connects with the token and window label', () => {
    expect(bridgeSocketUrl(config, 'dictation-pill')).toBe(
      'ws://127.0.0.1:40123/bridge?token=secret-token&label=dictation-pill',
    );
  });

  it('queues calls until open and matches replies by id', async () => {
    const bridge = connect();
    const socket = ScriptedSocket.last;
    const first = bridge.invoke('check_first_launch');
    const second = bridge.invoke('api_get_meeting', { meetingId: 'm-1' });
    expect(socket.sent).toEqual([]);
    socket.open();
    expect(socket.sent).toEqual([
      { kind: 'invoke', cmd: 'check_first_launch', args: {}, id: 1 },
      { kind: 'invoke', cmd: 'api_get_meeting', args: { meetingId: 'm-1' }, id: 2 },
    ]);
    socket.receive({ kind: 'reply', id: 2, ok: false, error: 'Meeting not found' });
    socket.receive({ kind: 'reply', id: 1, ok: true, value: true });
    await expect(first).resolves.toBe(true);
    await expect(second).rejects.toBe('Meeting not found');
  });

  it('delivers events and fails pending and later calls once closed', async () => {
    const bridge = connect();
    const socket = ScriptedSocket.last;
    socket.open();
    const events: unknown[] = [];
    await bridge.listen('deep-link', ({ payload }) => events.push(payload));
    socket.receive({ kind: 'event', event: 'deep-link', id: 7, payload: 'velmaris://welcome-back' });
    expect(events).toEqual(['velmaris://welcome-back']);

    const pending = bridge.invoke('get_process_stats');
    socket.close();
    await expect(pending).rejects.toThrow('The bridge connection was closed');
    await expect(bridge.invoke('get_process_stats')).rejects.toThrow('The bridge connection was closed');
  });
});

describe('WebKitGTK transport', () => {
  it('posts messages to the handler and takes over event delivery from the bootstrap', async () => {
    const posted: unknown[] = [];
    const bootstrap: NativeBootstrap = { windowLabel: 'dictation-widget', deliver: () => {} };
    const w = {
      webkit: {
        messageHandlers: {
          velmaris: {
            postMessage: (message: unknown) => {
              posted.push(message);
              return Promise.resolve({ ok: true, value: 'done' });
            },
          },
        },
      },
      __VELMARIS_BRIDGE__: bootstrap,
    } as unknown as Window;
    const bridge = createBridge(webkitTransport(w)!);
    expect(bridge.windowLabel).toBe('dictation-widget');
    await expect(bridge.invoke('dictation_get_settings')).resolves.toBe('done');
    expect(posted).toEqual([{ kind: 'invoke', cmd: 'dictation_get_settings', args: {} }]);

    const states: unknown[] = [];
    await bridge.listen('dictation-state', ({ payload }) => states.push(payload));
    bootstrap.deliver({ kind: 'event', event: 'dictation-state', id: 1, payload: { state: 'listening' } });
    bootstrap.deliver('{"kind":"event","event":"dictation-state","id":2,"payload":{"state":"idle"}}');
    expect(states).toEqual([{ state: 'listening' }, { state: 'idle' }]);
  });

  it('is not chosen without the script-message handler', () => {
    expect(webkitTransport({} as Window)).toBeNull();
  });
});
