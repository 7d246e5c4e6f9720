// A fresh fake core with this window's transport installed as the bridge.
import { installTransport } from '../lib/bridge';
import { FakeCore } from '../lib/bridge/transports/fake';

export function installFakeCore(windowLabel = 'main'): FakeCore {
  const core = new FakeCore();
  installTransport(core.window(windowLabel));
  return core;
}
