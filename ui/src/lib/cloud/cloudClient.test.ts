import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import type { FakeCore } from '../bridge/transports/fake';
import {
  CloudApiError,
  installCloudAuth,
  probeHealth,
  request,
  resetCloudClientForTests,
  setTransportMode,
  getTransportMode,
} from './cloudClient';

type Answer = { status: number; body: string } | Error;

let core: FakeCore;
let pauses: number[];

function answerWith(...answers: Answer[]) {
  core.handle('cloud_request', () => {
    const next = answers.length > 1 ? answers.shift()! : answers[0];
    if (next instanceof Error) throw next;
    return next;
  });
}

const sent = () => core.callsOf('cloud_request').map((c) => c.args);

beforeEach(() => {
  core = installFakeCore();
  pauses = [];
  resetCloudClientForTests(async (ms) => {
    pauses.push(ms);
  });
  installCloudAuth({ accessToken: () => 'tok-1', renew: async () => 'tok-2', signedIn: () => true });
});

describe('request', () => {
  it('builds the address, skips undefined parameters and sends GET without a body', async () => {
    answerWith({ status: 200, body: '{"ok":true}' });
    await expect(request('/meetings/search', { params: { query: 'a b', limit: undefined } })).resolves.toEqual({
      ok: true,
    });
    expect(sent()[0]).toMatchObject({
      url: 'https://api.velmaris.app/api/v1/meetings/search?query=a+b',
      method: 'GET',
      body: null,
      authToken: 'tok-1',
      timeoutSecs: 30,
    });
    expect(String(sent()[0].apiKey)).toMatch(/51c7a08e2b94f6d3c0e7a518$/);
  });

  it('sends the JSON body and the time-out rounded up to whole seconds', async () => {
    answerWith({ status: 204, body: '' });
    await expect(request('/x', { method: 'put', body: { a: 1 }, timeoutMs: 1500 })).resolves.toBeUndefined();
    expect(sent()[0]).toMatchObject({ method: 'PUT', body: '{"a":1}', timeoutSecs: 2 });
  });

  it('fails without a request when no token is held', async () => {
    installCloudAuth({ accessToken: () => null, renew: async () => 'x', signedIn: () => false });
    await expect(request('/meetings')).rejects.toMatchObject({
      name: 'CloudApiError',
      status: 401,
      detail: 'No access token available',
    });
    expect(sent()).toHaveLength(0);
  });

  it.each([
    ['a detail object with a message', 404, '{"detail":{"message":"Meeting not found"}}', 'Meeting not found'],
    ['a detail object without a message', 400, '{"detail":{"field":"x"}}', '{"field":"x"}'],
    ['a detail list', 422, '{"detail":[{"loc":["title"]}]}', '[{"loc":["title"]}]'],
    ['a detail text', 409, '{"detail":"Conflict here"}', 'Conflict here'],
    ['only a message', 403, '{"message":"No access"}', 'No access'],
    ['another JSON body', 400, '{"error":"bad"}', '{"error":"bad"}'],
    ['an empty body', 404, '', 'HTTP 404'],
    ['a body that is not JSON', 418, '<html>', 'HTTP 418'],
  ])('turns %s into the error detail', async (_case, status, body, detail) => {
    answerWith({ status, body });
    const error = await request('/meetings/m1').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CloudApiError);
    expect(error).toMatchObject({ status, statusText: `HTTP ${status}`, detail });
    expect((error as Error).message).toBe(`API Error ${status}: ${detail}`);
    expect(sent()).toHaveLength(1);
  });

  it('retries server errors with 1 s and 2 s pauses, then answers', async () => {
    answerWith({ status: 503, body: '' }, { status: 503, body: '' }, { status: 200, body: '{"n":3}' });
    await expect(request('/meetings')).resolves.toEqual({ n: 3 });
    expect(pauses).toEqual([1000, 2000]);
  });

  it('raises the last server error when every attempt failed', async () => {
    answerWith({ status: 500, body: '{"detail":"down"}' });
    await expect(request('/meetings')).rejects.toMatchObject({ status: 500, detail: 'down' });
    expect(sent()).toHaveLength(3);
  });

  it('retries transport failures and raises them as plain errors', async () => {
    answerWith(new Error('Cloud request failed: connection refused'));
    const error = await request('/meetings').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error).not.toBeInstanceOf(CloudApiError);
    expect((error as Error).message).toContain('connection refused');
    expect(sent()).toHaveLength(3);
  });

  it('turns a native time-out into status 0 "Timeout" without retry', async () => {
    answerWith(new Error('Cloud request failed: operation Timed Out'));
    await expect(request('/meetings', { method: 'POST' })).rejects.toMatchObject({
      status: 0,
      statusText: 'Timeout',
      detail: 'Request timed out after 30000ms: POST /meetings',
    });
    expect(sent()).toHaveLength(1);
  });

  it('renews once on a 401 and retries with the new token', async () => {
    answerWith({ status: 401, body: '' }, { status: 200, body: '[1]' });
    await expect(request('/meetings')).resolves.toEqual([1]);
    expect(sent().map((a) => a.authToken)).toEqual(['tok-1', 'tok-2']);
  });

  it('raises a second 401 and a 401 whose renewal fails', async () => {
    answerWith({ status: 401, body: '' });
    await expect(request('/meetings')).rejects.toMatchObject({ status: 401 });
    expect(sent()).toHaveLength(2);
    installCloudAuth({
      accessToken: () => 'tok-1',
      renew: () => Promise.reject(new Error('No refresh token available')),
      signedIn: () => true,
    });
    await expect(request('/meetings')).rejects.toMatchObject({ status: 401 });
    expect(sent()).toHaveLength(3);
  });
});

describe('health and transport', () => {
  it('probes without the API prefix, caches for 30 s, and a forced probe always goes out', async () => {
    vi.useFakeTimers({ now: 1_000_000 });
    answerWith({ status: 200, body: '{"version":"1"}' });
    await expect(probeHealth()).resolves.toBe(true);
    answerWith({ status: 503, body: '' });
    await expect(probeHealth()).resolves.toBe(true);
    expect(sent()).toHaveLength(1);
    expect(sent()[0]).toMatchObject({ url: 'https://api.velmaris.app/health', authToken: '', apiKey: '', timeoutSecs: 5 });
    await expect(probeHealth(true)).resolves.toBe(false);
    answerWith(new Error('refused'));
    vi.setSystemTime(1_000_000 + 31_000);
    await expect(probeHealth()).resolves.toBe(false);
    expect(sent()).toHaveLength(3);
    vi.useRealTimers();
  });

  it('stays in cloud mode', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    setTransportMode('local');
    expect(getTransportMode()).toBe('cloud');
    expect(warn).toHaveBeenCalledWith('[Transport] Cloud-only edition — ignoring request to switch to local mode');
  });
});
