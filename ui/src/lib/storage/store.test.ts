import { describe, expect, it } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import { FakeStoreFiles } from '../bridge/transports/fakeStore';
import { openStore } from './store';
import { openKnownStore } from './storeFiles';

function setUp() {
  const core = installFakeCore();
  return { core, files: new FakeStoreFiles(core) };
}

describe('store files', () => {
  it('reports defaults for keys never written, and `has` only for written ones', async () => {
    setUp();
    const analytics = await openKnownStore('analytics');
    expect(await analytics.get('analyticsOptedIn')).toBe(true);
    expect(await analytics.has('analyticsOptedIn')).toBe(false);
    expect(await analytics.get('user_id')).toBeUndefined();
    await analytics.set('analyticsOptedIn', false);
    expect(await analytics.get('analyticsOptedIn')).toBe(false);
  });

  it('reads analyticsOptedIn as true again after analytics.json is deleted while the page runs', async () => {
    const { files } = setUp();
    const analytics = await openKnownStore('analytics');
    await analytics.set('analyticsOptedIn', false);
    await analytics.save();
    files.deleteFile('analytics.json');
    expect(await analytics.get('analyticsOptedIn')).toBe(true);
  });

  it('opens the same file as the same store and saves only when asked', async () => {
    const { core, files } = setUp();
    const first = await openStore('cloud-sync.json');
    const second = await openStore('cloud-sync.json');
    await first.set('deviceId', 'device-1');
    expect(await second.get('deviceId')).toBe('device-1');
    expect(files.saved.has('cloud-sync.json')).toBe(false);
    await second.save();
    expect(files.saved.get('cloud-sync.json')).toEqual({ deviceId: 'device-1' });
    expect(core.callsOf('plugin:store|load').map((call) => call.args)).toEqual([
      { path: 'cloud-sync.json', autoSave: false },
      { path: 'cloud-sync.json', autoSave: false },
    ]);
  });

  it('opens settings.json with auto-save', async () => {
    const { core } = setUp();
    await openKnownStore('settings');
    expect(core.callsOf('plugin:store|load')[0].args).toEqual({ path: 'settings.json', autoSave: true });
  });

  it('lets a watcher see only changes of its own store and key', async () => {
    setUp();
    const auth = await openKnownStore('auth');
    const preferences = await openKnownStore('preferences');
    const seen: unknown[] = [];
    const stop = preferences.onKeyChange('show_recording_notification', (value) => seen.push(value));
    await Promise.resolve();
    await auth.set('show_recording_notification', false);
    await preferences.set('other', 1);
    await preferences.set('show_recording_notification', false);
    await preferences.delete('show_recording_notification');
    stop();
    await Promise.resolve();
    await preferences.set('show_recording_notification', false);
    expect(seen).toEqual([false, true]);
  });
});
