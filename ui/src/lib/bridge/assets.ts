// Addresses of local files for the page's media elements: the window's asset
// scheme in the real program, the test host's asset route over its WebSocket
// transport. The core serves only files of its asset scope (app data and the
// recordings folder), with byte ranges.
import { nativeHandler } from './transports/webkit';

export const ASSET_ORIGIN = 'velmaris-asset://localhost';
export const TEST_ASSET_PATH = '/__velmaris/asset';

export function assetUrl(path: string, w: Window = window): string {
  const config = w.__VELMARIS_WS_BRIDGE__;
  if (config && !nativeHandler(w)) {
    // %20 rather than "+": the host decodes percent escapes only.
    return `${TEST_ASSET_PATH}?token=${encodeURIComponent(config.token)}&path=${encodeURIComponent(path)}`;
  }
  const absolute = path.startsWith('/') ? path : `/${path}`;
  return ASSET_ORIGIN + absolute.split('/').map(encodeURIComponent).join('/');
}
