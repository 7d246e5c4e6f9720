import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import { englishI18n } from '../../test/i18n';
import type { FakeCore } from '../../lib/bridge/transports/fake';
import { FakeStoreFiles } from '../../lib/bridge/transports/fakeStore';
import { request, resetCloudClientForTests } from '../../lib/cloud/cloudClient';
import { FakePlatform, userDocument as platformUser } from '../../lib/cloud/testing/fakePlatform';
import { AuthProvider } from './AuthProvider';
import { authErrorText, passwordStrength, useAuth, type AuthState } from './authState';
import { SignInGate } from './gates';
import { TEST_USER, userDocument } from './testing/signedInSession';

let core: FakeCore;
let stores: FakeStoreFiles;
let platform: FakePlatform;
let auth: AuthState;

function Probe() {
  auth = useAuth();
  return <p data-testid="who">{auth.isLoading ? 'loading' : (auth.user?.email ?? 'nobody')}</p>;
}

const mount = () =>
  render(
    <I18nextProvider i18n={englishI18n()}>
      <AuthProvider>
        <Probe />
        <SignInGate />
      </AuthProvider>
    </I18nextProvider>,
  );

const nativeJwts = () =>
  core.callsOf('dictation_set_auth').map((c) => (c.args.auth as { jwt?: string } | null)?.jwt ?? null);

function setOnline(flag: boolean) {
  Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => flag });
}

beforeEach(() => {
  for (const level of ['warn', 'info', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  resetCloudClientForTests(async () => {});
  core = installFakeCore();
  stores = new FakeStoreFiles(core);
  platform = new FakePlatform();
  core.handle('dictation_set_auth', () => null).handle('api_get_meetings', () => []);
  setOnline(true);
});

afterEach(() => {
  setOnline(true);
  vi.useRealTimers();
});

describe('sign-in', () => {
  it('establishes the session, stores it, and hands the token to the native side', async () => {
    platform.on('POST /auth/sign_in', () => ({
      body: platformUser({}, { auth: { access_token: 'at-1', refresh_token: 'rt-1', expires_in: 3600 } }),
    }));
    mount();
    expect(await screen.findByRole('dialog')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Email'), { target: { value: 'ada@example.test' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'Secret-123' } });
    fireEvent.click(screen.getByRole('button', { name: 'Sign In' }));
    await waitFor(() => expect(screen.getByTestId('who').textContent).toBe('ada@example.test'));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(stores.saved.get('auth.json')).toMatchObject({ accessToken: 'at-1', refreshToken: 'rt-1', user: { uniqueId: 'u-7' } });
    expect(nativeJwts()).toContain('at-1');
    expect(platform.callsTo('POST /auth/sign_in')[0].headers['x-api-key']).toMatch(/51c7a08e2b94f6d3c0e7a518$/);
  });

  it('shows the invalid-credentials text for a failed sign-in', async () => {
    platform.on('POST /auth/sign_in', () => ({ status: 401, body: { errors: [{ code: 'unauthorized', detail: 'Invalid login credentials' }] } }));
    mount();
    fireEvent.click(await screen.findByRole('button', { name: 'Sign In' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Invalid email or password');
  });
});

describe('restore and renewal', () => {
  const seed = (expiresInMs: number) =>
    stores.seed('auth.json', { accessToken: 'old', refreshToken: 'rt', user: TEST_USER, expiresAt: Date.now() + expiresInMs });

  it('renews at once when the stored session expires within five minutes, and the new token reaches the native side', async () => {
    seed(120_000);
    platform.on('GET /auth/validate_token', () => ({ body: userDocument() }));
    platform.on('POST /auth/refresh', () => ({ body: { meta: { access_token: 'new', expires_in: 3600 } } }));
    mount();
    await waitFor(() => expect(nativeJwts()).toContain('new'));
    expect(platform.callsTo('POST /auth/refresh')[0].body).toEqual({ refresh_token: 'rt' });
    expect(stores.saved.get('auth.json')).toMatchObject({ accessToken: 'new', refreshToken: 'rt' });
  });

  it('renews on a 401 of the backend and retries with the new token', async () => {
    seed(3600_000);
    platform.on('GET /auth/validate_token', () => ({ body: userDocument() }));
    platform.on('POST /auth/refresh', () => ({ body: { meta: { access_token: 'fresh', refresh_token: 'rt2' } } }));
    let first = true;
    core.handle('cloud_request', (args) => {
      if (String(args.url).endsWith('/health')) return { status: 200, body: '{}' };
      if (first) {
        first = false;
        return { status: 401, body: '' };
      }
      return { status: 200, body: JSON.stringify({ token: args.authToken }) };
    });
    mount();
    await waitFor(() => expect(screen.getByTestId('who').textContent).toBe('ada@example.test'));
    await expect(request('/whoami')).resolves.toEqual({ token: 'fresh' });
    expect(nativeJwts()).toContain('fresh');
  });

  it('shows the blocking offline panel for an expired session at an offline start, without any request', async () => {
    setOnline(false);
    seed(-1000);
    mount();
    expect(await screen.findByText("You're Offline")).toBeTruthy();
    expect(platform.calls).toHaveLength(0);
    expect(core.callsOf('cloud_request')).toHaveLength(0);
  });

  it.each([
    ['the check', () => (platform.offline = true)],
    [
      'the renewal',
      () =>
        platform.on('GET /auth/validate_token', () => ({ status: 401, body: {} })).on('POST /auth/refresh', () => {
          throw new TypeError('Failed to fetch');
        }),
    ],
  ])('keeps the stored session, signed in, when the account service is out of reach during %s', async (_what, breakPlatform) => {
    seed(3600_000);
    breakPlatform();
    mount();
    await waitFor(() => expect(screen.getByTestId('who').textContent).toBe('ada@example.test'));
    expect(screen.queryByRole('dialog')).toBeNull();
    // Nothing was cleared: a restart finds the same session.
    expect(stores.saved.has('auth.json')).toBe(false);
  });

  it('forgets the stored session when it cannot be renewed', async () => {
    seed(3600_000);
    platform.on('GET /auth/validate_token', () => ({ status: 401, body: {} }));
    platform.on('POST /auth/refresh', () => ({ status: 401, body: {} }));
    mount();
    await waitFor(() => expect(screen.getByTestId('who').textContent).toBe('nobody'));
    expect(stores.saved.get('auth.json')).toEqual({});
  });
});

describe('sign-out', () => {
  beforeEach(() => {
    stores.seed('auth.json', { accessToken: 'at', refreshToken: 'rt', user: TEST_USER, expiresAt: Date.now() + 3600_000 });
    platform.on('GET /auth/validate_token', () => ({ body: userDocument() }));
    platform.on('DELETE /auth/sign_out', () => ({ body: {} }));
    core.handle('api_get_meetings', () => [
      { id: 'synced', created_at: '1', is_private: false },
      { id: 'unpushed', created_at: '2', is_private: false },
      { id: 'secret', created_at: '3', is_private: true },
    ]);
    core.handle('api_get_meeting', (args) => ({ id: args.meetingId, transcripts: [], is_private: false }));
    core.handle('school_sync_clear_local_db', () => null);
    core.handle('cloud_request', (args) => {
      const body = typeof args.body === 'string' ? JSON.parse(args.body) : {};
      if (String(args.url).endsWith('/sync/push'))
        return body.meetings?.[0]?.id === 'unpushed' ? { status: 400, body: '' } : { status: 200, body: '{"accepted":1}' };
      return { status: 200, body: '{}' };
    });
  });

  it('keeps every meeting the cloud does not hold and clears the session', async () => {
    mount();
    await waitFor(() => expect(screen.getByTestId('who').textContent).toBe('ada@example.test'));
    await act(async () => {
      await auth.signOut();
    });
    expect(core.callsOf('school_sync_clear_local_db')[0].args.keepMeetingIds).toEqual(['unpushed', 'secret']);
    expect(stores.saved.get('auth.json')).toEqual({});
    expect(nativeJwts().at(-1)).toBeNull();
    expect(screen.getByTestId('who').textContent).toBe('nobody');
  });

  it('asks first while offline and keeps every local meeting', async () => {
    mount();
    await waitFor(() => expect(screen.getByTestId('who').textContent).toBe('ada@example.test'));
    setOnline(false);
    let done: Promise<boolean> = Promise.resolve(false);
    act(() => {
      done = auth.signOut();
    });
    expect(await screen.findByText('Sign out while offline?')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await expect(done).resolves.toBe(false);
    expect(core.callsOf('school_sync_clear_local_db')).toHaveLength(0);
    act(() => {
      done = auth.signOut();
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Sign out anyway' }));
    await expect(done).resolves.toBe(true);
    expect(core.callsOf('school_sync_clear_local_db')[0].args.keepMeetingIds).toEqual(['synced', 'unpushed', 'secret']);
    expect(platform.callsTo('DELETE /auth/sign_out')).toHaveLength(0);
    expect(stores.saved.get('auth.json')).toEqual({});
  });
});

describe('texts of the dialog', () => {
  it.each([
    ['Abcdefg1', 'medium'],
    ['Abcdefg1!', 'strong'],
    ['abc', 'weak'],
  ])('rates %s as %s', (password, rating) => {
    expect(passwordStrength(password).rating).toBe(rating);
  });

  it.each([
    [{ message: 'Invalid login' }, 'auth.errorInvalidCredentials'],
    [{ code: '106', message: 'x' }, 'auth.errorConfirmEmail'],
    [{ code: '105', message: '' }, 'auth.errorValidation'],
    [{ message: 'Email has already been taken' }, 'auth.errorAccountExists'],
    [{}, 'auth.errorGeneric'],
  ])('maps %o to %s', (error, key) => {
    expect(authErrorText(error).key).toBe(key);
  });
});
