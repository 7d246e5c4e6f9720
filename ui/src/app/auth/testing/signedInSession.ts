// A signed-in session for tests that render the whole application: the
// stored session in `auth.json` and an account platform that accepts it.
import { vi } from 'vitest';
import type { FakeCore } from '../../../lib/bridge/transports/fake';
import { FakeStoreFiles } from '../../../lib/bridge/transports/fakeStore';
import type { PlatformUser } from '../../../lib/cloud/platformClient';

export const TEST_USER: PlatformUser = {
  id: '7',
  uniqueId: 'u-7',
  email: 'ada@example.test',
  name: 'Ada',
  confirmedAt: '2026-01-01T00:00:00Z',
  status: 'active',
  provider: 'email',
  uid: 'ada@example.test',
};

export const userDocument = (user: PlatformUser = TEST_USER) => ({
  data: {
    id: user.id,
    type: 'users',
    attributes: { id: user.id, unique_id: user.uniqueId, email: user.email, name: user.name, confirmed_at: user.confirmedAt },
  },
});

export function seedSignedInSession(core: FakeCore, stores = new FakeStoreFiles(core)): FakeStoreFiles {
  stores.seed('auth.json', {
    accessToken: 'test-access',
    refreshToken: 'test-refresh',
    user: TEST_USER,
    expiresAt: Date.now() + 3600_000,
  });
  vi.stubGlobal('fetch', async (input: string) => {
    const { pathname } = new URL(input);
    if (pathname === '/auth/validate_token') return new Response(JSON.stringify(userDocument()), { status: 200 });
    return new Response('{"error":"not_found"}', { status: 404 });
  });
  return stores;
}
