import type { ErrorEvent } from '@sentry/browser';
import { render, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { AnalyticsProvider } from '../../app/analytics/AnalyticsProvider';
import { installFakeCore } from '../../test/fakeCore';
import type { FakeCore } from '../bridge/transports/fake';
import { FakeStoreFiles } from '../bridge/transports/fakeStore';
import { Analytics, cleanProperties, deviceInfoOf, resetAnalyticsForTests } from './analytics';
import { createEventFilter } from './crashReports';

let core: FakeCore;
let stores: FakeStoreFiles;

beforeEach(() => {
  for (const level of ['warn', 'info', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  resetAnalyticsForTests();
  core = installFakeCore();
  stores = new FakeStoreFiles(core);
});

const analyticsCalls = () =>
  core.calls.filter((c) => /analytics|track_|identify_user/.test(c.cmd)).map((c) => c.cmd);

describe('analytics client', () => {
  it('sends nothing before the initialisation and says so', async () => {
    core.handle('track_event', () => null);
    await Analytics.track('page_view_home', { page: 'home' });
    expect(core.callsOf('track_event')).toHaveLength(0);
    expect(console.info).toHaveBeenCalledWith('Analytics not initialized');
  });

  it('never sends an e-mail address, by key or by value', () => {
    expect(
      cleanProperties({ email: 'a@b.co', user_email: 'x', note: 'write to ada@example.test', n: 3, ok: true, auth_method: 'platform' }),
    ).toEqual({ n: '3', ok: 'true', auth_method: 'platform' });
  });

  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit', 'Linux', 'x86_64'],
    ['Mozilla/5.0 (Macintosh; ARM Mac OS X)', 'macOS', 'aarch64'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'Windows', 'x86_64'],
  ])('reads the device of %s', (agent, platform, architecture) => {
    expect(deviceInfoOf(agent)).toMatchObject({ platform, architecture, os_version: `${platform} (${agent})` });
  });
});

describe('AnalyticsProvider', () => {
  const handleAll = () => {
    for (const cmd of ['init_analytics', 'identify_user', 'track_event', 'track_user_first_launch', 'track_daily_active_user', 'end_analytics_session'])
      core.handle(cmd, () => null);
    core.handle('start_analytics_session', () => 'session-1');
  };

  it('calls no analytics command at start when the user opted out', async () => {
    handleAll();
    stores.seed('analytics.json', { analyticsOptedIn: false });
    render(<AnalyticsProvider>x</AnalyticsProvider>);
    await new Promise((done) => setTimeout(done, 50));
    expect(analyticsCalls()).toEqual([]);
  });

  it('writes the missing opt-in as true and opens the session under the opaque id', async () => {
    handleAll();
    render(<AnalyticsProvider>x</AnalyticsProvider>);
    await waitFor(() => expect(core.callsOf('track_daily_active_user')).toHaveLength(1));
    const saved = stores.saved.get('analytics.json')!;
    expect(saved.analyticsOptedIn).toBe(true);
    expect(String(saved.user_id)).toMatch(/^user_\d+_[0-9a-z]{9}$/);
    expect(analyticsCalls()).toEqual([
      'init_analytics',
      'identify_user',
      'start_analytics_session',
      'track_event',
      'track_user_first_launch',
      'track_event',
      'track_daily_active_user',
    ]);
    expect(core.callsOf('start_analytics_session')[0].args.userId).toBe(saved.user_id);
    expect(saved.is_first_launch).toBe(false);
  });
});

describe('crash-report filter', () => {
  const event = (value: string, filename = 'app.js'): ErrorEvent =>
    ({
      type: undefined,
      exception: { values: [{ type: 'TypeError', value, stacktrace: { frames: [{ filename }] } }] },
      user: { id: 'user_1', email: 'ada@example.test' },
    }) as ErrorEvent;

  it('sends three of four identical errors and twenty of twenty-one distinct ones', () => {
    const same = createEventFilter();
    expect([1, 2, 3, 4].map(() => same(event('boom')) !== null)).toEqual([true, true, true, false]);
    const distinct = createEventFilter();
    const sent = Array.from({ length: 21 }, (_, i) => distinct(event(`error ${i}`))).filter(Boolean);
    expect(sent).toHaveLength(20);
  });

  it('drops errors from browser extensions and keeps only the user id', () => {
    const filter = createEventFilter();
    expect(filter(event('x', 'chrome-extension://abc/content.js'))).toBeNull();
    expect(filter(event('y'))?.user).toEqual({ id: 'user_1' });
  });

  it('keys on the first 120 characters of the value', () => {
    const filter = createEventFilter();
    const long = 'a'.repeat(120);
    for (let i = 0; i < 3; i += 1) filter(event(`${long}${i}`));
    expect(filter(event(`${long}z`))).toBeNull();
  });
});
