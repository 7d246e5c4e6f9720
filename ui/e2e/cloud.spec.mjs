// The page's cloud side against the test host, the fake account platform and
// cloud API (velmaris-fake-cloud-api --platform) and the fake analytics
// endpoint: sign-in, meetings and settings coming down, a local meeting going
// up, a token that expires and is renewed unnoticed, and a sign-out that
// keeps the private meeting. Analytics never carry the e-mail address.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, PUBLISHABLE_KEY, RESULTS, startLineFake, startTestHost } from './harness.mjs';

const EMAIL = 'ada@example.test';
const PASSWORD = 'Correct-Horse-7';
const ANALYTICS_KEY = `phc_${'k'.repeat(43)}`;

const meeting = (id, title, day, isPrivate = false) => ({
  id,
  title,
  is_private: isPrivate,
  created_at: `2026-03-0${day}T10:00:00Z`,
  updated_at: `2026-03-0${day}T11:00:00Z`,
});

const SNAPSHOT = {
  version: 1,
  lastSyncedAt: '2026-03-05T00:00:00.000Z',
  syncedFrom: { deviceId: 'other-device', platform: 'linux', appVersion: '1.5.19' },
  settings: {
    llm: { provider: 'claude', model: 'claude-3-5-sonnet' },
    transcription: { provider: 'deepgram', model: 'nova-3' },
    country: 'FR',
  },
  customContent: {},
};

const SEED = {
  api_key: PUBLISHABLE_KEY,
  users: [{ email: EMAIL, password: PASSWORD, id: '7', unique_id: 'u-7', name: 'Ada' }],
  meetings: [meeting('cloud-1', 'Cloud standup', 1), meeting('cloud-2', 'Cloud review', 2)],
  pull_pages: [
    { meetings: [meeting('cloud-1', 'Cloud standup', 1)], transcripts: [], summaries: [], server_time: '2026-03-02T00:00:00Z' },
    { meetings: [meeting('cloud-2', 'Cloud review', 2)], transcripts: [], summaries: [], server_time: '2026-03-03T00:00:00Z' },
  ],
  prompts: [{ name: 'velmaris_rag_system', persona: 'Answer from the meeting.', version: 2, updatedAt: '2026-02-01T00:00:00Z', enabled: true }],
  profiles: { 'u-7': SNAPSHOT },
};

async function until(what, check, timeoutMs = 15000) {
  const start = Date.now();
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 150));
  }
}

describe('the cloud side of the page', () => {
  let folder;
  let cloud;
  let telemetry;
  let host;
  let browser;
  let cloudBase;
  let analyticsHost;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'velmaris-e2e-cloud-'));
    writeFileSync(join(folder, 'seed.json'), JSON.stringify(SEED));
    cloud = await startLineFake('cloud-api', ['--platform', join(folder, 'seed.json')], 1);
    telemetry = await startLineFake('telemetry-endpoints', [], 2);
    [cloudBase] = cloud.lines;
    const [analytics, crashDsn] = telemetry.lines;
    analyticsHost = analytics;
    host = await startTestHost({
      env: {
        VELMARIS_DEPLOY_CLOUD_API_BASE: cloudBase,
        VELMARIS_DEPLOY_ANALYTICS_HOST: analyticsHost,
        VELMARIS_DEPLOY_ANALYTICS_KEY: ANALYTICS_KEY,
        VELMARIS_DEPLOY_EXTRA_CONNECT_SOURCES: `${cloudBase} ${new URL(crashDsn).origin}`,
      },
    });
    browser = await launchBrowser();
    const deployment = { backendUrl: cloudBase, authUrl: cloudBase, aiUrl: `${cloudBase}/ai`, publishableKey: PUBLISHABLE_KEY, crashDsn };
    await browser.context.addInitScript((given) => {
      window.__VELMARIS_DEPLOYMENT__ = given;
    }, deployment);
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    cloud?.stop();
    telemetry?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  const fakeState = async () => (await fetch(`${cloudBase}/__fake/state`)).json();
  const nativeMeetings = (page) =>
    page.evaluate(() => window.__VELMARIS_TEST__.invoke('api_get_meetings')).then((list) => list.map((m) => m.id).sort());

  test('sign in, sync down and up, renew unnoticed, sign out keeping the private meeting', async () => {
    const { page, errors } = await openPage(browser.context);
    if (process.env.E2E_DEBUG) {
      page.on('console', (m) => console.error('[page]', m.type(), m.text()));
      page.on('request', (r) => r.url().includes('/envelope/') && console.error('[envelope]', r.postData()?.slice(0, 600)));
    }
    await page.goto(host.baseUrl);

    // Signed out: the sign-in dialog is in the way.
    const dialog = page.locator('[data-auth-modal="signin"]');
    await dialog.waitFor();
    await dialog.getByLabel('Email').fill(EMAIL);
    await dialog.getByLabel('Password').fill(PASSWORD);
    await dialog.getByRole('button', { name: 'Sign In' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByText('Signed in successfully!').waitFor();

    // Meetings come down page by page into the local database.
    await until('the pulled meetings', async () => {
      const ids = await nativeMeetings(page);
      return ids.includes('cloud-1') && ids.includes('cloud-2');
    });
    const pulls = (await fakeState()).requests.filter((r) => r.path === '/api/v1/sync/pull');
    assert.equal(pulls.length, 2, 'two pages pulled');

    // A restart restores the session and applies the cloud settings snapshot.
    await page.reload();
    await page.locator('[data-page="dashboard"]').waitFor();
    await until('the synced country', async () => (await page.evaluate(() => window.__VELMARIS_TEST__.invoke('get_country'))) === 'FR');
    assert.equal(await page.locator('[data-auth-modal]').count(), 0, 'no sign-in dialog after the restore');

    // Two meetings exist only on this device: one private, one not yet pushed.
    await page.evaluate(() =>
      window.__VELMARIS_TEST__.invoke('cloud_sync_import', {
        data: {
          meetings: [
            { id: 'local-1', title: 'Local notes', is_private: false, created_at: '2026-03-06T09:00:00Z', updated_at: '2026-03-06T09:30:00Z' },
            { id: 'secret-1', title: 'Private chat', is_private: true, created_at: '2026-03-07T09:00:00Z', updated_at: '2026-03-07T09:30:00Z' },
          ],
          transcripts: [{ id: 't-1', meeting_id: 'local-1', transcript: 'Hello there', timestamp: '00:00:01' }],
        },
      }),
    );

    // Every token given so far expires; the next cloud call renews without a word to the user.
    await fetch(`${cloudBase}/__fake/expire-tokens`, { method: 'POST' });
    const listed = await page.evaluate(() => window.__VELMARIS_TEST__.cloud.meetings.list());
    const synced = Object.fromEntries(listed.map((m) => [m.id, m.synced]));
    assert.deepEqual(synced, { 'secret-1': false, 'local-1': false, 'cloud-2': true, 'cloud-1': true });
    assert.ok((await fakeState()).renewals >= 1, 'the token was renewed');
    assert.equal(await page.locator('[data-auth-modal]').count(), 0, 'the user was not asked to sign in');

    // The list asked for the push of the local-only meeting; it reaches the cloud with its transcript.
    const pushed = await until('the push of the local meeting', async () =>
      (await fakeState()).pushes.find((batch) => batch.meetings?.some((m) => m.id === 'local-1')),
    );
    assert.equal(pushed.transcripts[0].transcript, 'Hello there');
    assert.ok(!(await fakeState()).pushes.some((b) => b.transcripts?.some((t) => t.meeting_id === 'secret-1')), 'no private transcript left');

    // Sign out: what the cloud holds is wiped, the private meeting stays.
    assert.equal(await page.evaluate(() => window.__VELMARIS_TEST__.cloud.auth.signOut()), true);
    await page.getByText('Signed out successfully').waitFor();
    assert.deepEqual(await nativeMeetings(page), ['secret-1']);
    await page.locator('[data-auth-modal="signin"]').waitFor();

    mkdirSync(RESULTS, { recursive: true });
    await page.screenshot({ path: join(RESULTS, 'cloud-signed-out.png') });

    // Analytics reached the fake endpoint, and none of it names the user's address.
    const events = await until('analytics events', async () => {
      const received = await (await fetch(`${analyticsHost}/__received`)).json();
      return received.some((e) => e.event === 'auth_signout') && received;
    });
    assert.ok(events.some((e) => e.event === '$identify'), 'the user was identified');
    for (const event of events) assert.ok(!JSON.stringify(event).includes(EMAIL), `no e-mail in ${event.event}`);
    assert.deepEqual(errors.filter((e) => !/Failed to load resource|401|404/.test(e)), []);
  });
});
