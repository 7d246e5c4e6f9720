import { describe, expect, it } from 'vitest';

import { assetUrl } from './assets';

function fakeWindow(extra: Record<string, unknown>): Window {
  return extra as unknown as Window;
}

describe('assetUrl', () => {
  it('names the asset scheme in the real window, each segment encoded', () => {
    const w = fakeWindow({ webkit: { messageHandlers: { velmaris: { postMessage() {} } } } });
    expect(assetUrl('/home/ana/Música/Réunion #2_2026/audio.mp4', w)).toBe(
      'velmaris-asset://localhost/home/ana/M%C3%BAsica/R%C3%A9union%20%232_2026/audio.mp4',
    );
  });

  it('names the test host route with its token over the WebSocket transport', () => {
    const w = fakeWindow({ __VELMARIS_WS_BRIDGE__: { url: 'ws://127.0.0.1:9/bridge', token: 't&1' } });
    const url = new URL(assetUrl('/rec/a b/audio.mp4', w), 'http://127.0.0.1:9');
    expect(url.pathname).toBe('/__velmaris/asset');
    expect(url.searchParams.get('token')).toBe('t&1');
    expect(url.searchParams.get('path')).toBe('/rec/a b/audio.mp4');
    expect(url.search).not.toContain('+');
  });
});
