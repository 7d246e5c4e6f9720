import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import type { FakeCore } from '../bridge/transports/fake';
import { markHealthy } from './cloudClient';
import { CloudSettingsService, HybridFolderService, HybridSchool } from './hybridServices';
import { FakeCloud } from './testing/fakeCloud';

let core: FakeCore;
let cloud: FakeCloud;

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  core = installFakeCore();
  cloud = new FakeCloud(core);
});

describe('cloud-first writes', () => {
  it('renames a folder that exists only locally natively after the cloud 404', async () => {
    core.handle('api_rename_folder', () => null);
    cloud.on('PUT /folders/local-f', () => ({ status: 404, body: { detail: 'Folder not found' } }));
    await HybridFolderService.rename('local-f', 'Work');
    expect(core.callsOf('api_rename_folder')[0].args).toEqual({ folderId: 'local-f', name: 'Work' });
  });

  it('raises any other cloud failure and leaves the local folder alone', async () => {
    core.handle('api_rename_folder', () => null);
    cloud.on('PUT /folders/f', () => ({ status: 403, body: { detail: 'Forbidden' } }));
    await expect(HybridFolderService.rename('f', 'Work')).rejects.toMatchObject({ status: 403 });
    expect(core.callsOf('api_rename_folder')).toHaveLength(0);
  });
});

describe('school routing', () => {
  it('reads only natively while the cached health is false', async () => {
    core.handle('api_school_list_classes', () => ['local']);
    markHealthy(false);
    await expect(HybridSchool.listClasses()).resolves.toEqual(['local']);
    expect(cloud.calls).toHaveLength(0);
  });

  it('still tries the cloud after a local write and does not fail when it is down', async () => {
    cloud.down = true;
    const created = await HybridSchool.write('createClass', async () => ({ id: 'c1' }), () => Promise.reject(new Error('down')));
    expect(created).toEqual({ id: 'c1' });
  });
});

describe('cloud settings', () => {
  it('refuses a country that is not two capital letters before any request', async () => {
    await expect(CloudSettingsService.setCountry('de')).rejects.toThrow('Invalid country code: de');
    await expect(CloudSettingsService.apiKey('gemini')).rejects.toThrow('Invalid API key provider: gemini');
    expect(cloud.calls).toHaveLength(0);
  });
});
