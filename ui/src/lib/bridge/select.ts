// Which transport carries this window's messages: the real program's when its
// script-message handler exists, the test host's WebSocket when its config
// script was served, otherwise none (a test installs the fake itself).
import type { Transport } from './protocol';
import { nativeHandler, webkitTransport } from './transports/webkit';
import { websocketTransport } from './transports/websocket';

export const TEST_BRIDGE_CONFIG_PATH = '/__velmaris/bridge-config.js';

/**
 * Outside the real program, loads the test host's config script if it is
 * served. A missing script is harmless; the real program never asks for it.
 */
export function loadTestBridgeConfig(w: Window = window): Promise<void> {
  if (nativeHandler(w) || w.__VELMARIS_WS_BRIDGE__) return Promise.resolve();
  return new Promise((resolve) => {
    const script = w.document.createElement('script');
    script.src = TEST_BRIDGE_CONFIG_PATH;
    script.onload = () => resolve();
    script.onerror = () => resolve();
    w.document.head.appendChild(script);
  });
}

export function chooseTransport(w: Window, windowLabel: string): Transport | null {
  const native = webkitTransport(w);
  if (native) return native;
  const config = w.__VELMARIS_WS_BRIDGE__;
  if (config) return websocketTransport(config, windowLabel);
  return null;
}
