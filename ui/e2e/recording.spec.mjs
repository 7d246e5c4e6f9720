// A recording from the page end to end: the real core with a private
// PulseAudio daemon, the fake streaming service and the fake model provider,
// the real page in Chromium.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, PUBLISHABLE_KEY, RESULTS, startFake, startLineFake, startSignedIn, streamingTurn } from './harness.mjs';
import { startPulse } from './pulse.mjs';

const STORE_DIR = ['data', 'app.velmaris.desktop'];
const NOTES = '- The budget review starts on Monday.';

const invoke = (page, cmd, args) => page.evaluate(([c, a]) => window.__VELMARIS_TEST__.invoke(c, a), [cmd, args]);

// Connection 0: the first recording, with two turns. Connections 1 and 2:
// the core asking the same address for the first meeting's cloud summary
// (its push, then the summary), refused, so the notes come from the model
// provider. Connection 3: the second recording, dropped by the service after
// a few frames. Reconnects are refused, so live transcription fails for good.
const SCRIPT = {
  connections: [
    {
      upgrade: 'accept',
      steps: [
        { after_frames: 5, send: streamingTurn('Good morning, everyone.', 'A', 100) },
        { after_frames: 10, send: streamingTurn('Let us review the budget.', 'B', 900) },
      ],
    },
    { upgrade: 'refuse', status: 404 },
    { upgrade: 'refuse', status: 404 },
    { upgrade: 'accept', steps: [{ after_frames: 3, close: 1011 }] },
  ],
  fallback: { upgrade: 'refuse', status: 401 },
};

/** Every file under a folder. */
function filesUnder(root) {
  const found = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else found.push(path);
    }
  };
  walk(root);
  return found;
}

/** The folders under the host's root that hold a recording's audio. */
const meetingFolders = (root) =>
  filesUnder(root)
    .filter((path) => path.endsWith('/audio.mp4'))
    .map((path) => path.slice(0, -'/audio.mp4'.length));

async function eventually(check, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 200));
  }
}

describe('recording from the page', () => {
  let pulse;
  let streaming;
  let provider;
  let host;
  let browser;
  let page;
  let errors;
  let chosenFolder;

  before(async () => {
    pulse = await startPulse();
    const scriptFile = join(tmpdir(), `velmaris-e2e-streaming-${process.pid}.json`);
    writeFileSync(scriptFile, JSON.stringify(SCRIPT));
    streaming = await startFake('streaming', [scriptFile]);
    const backendUrl = `http://127.0.0.1:${streaming.port}`;
    provider = await startLineFake('llm-providers', [], 1);
    const providerUrl = provider.lines[0].replace(/\/$/, '');
    process.env.VELMARIS_DEPLOY_OPENAI_API_BASE = providerUrl;
    const replied = await fetch(`${providerUrl}/fake/reply-text`, { method: 'POST', body: NOTES });
    assert.equal(replied.status, 200);
    host = await startSignedIn({
      env: { PULSE_SERVER: pulse.server },
      // Live transcription streams to the product backend, here the streaming fake.
      deployment: { backendUrl },
      prepare: (root) => {
        const dir = join(root, ...STORE_DIR);
        mkdirSync(dir, { recursive: true });
        writeFileSync(
          join(dir, 'settings.json'),
          JSON.stringify({ velmarisBackendUrl: backendUrl, velmarisApiKey: PUBLISHABLE_KEY }),
        );
      },
    });
    browser = await launchBrowser(host);
    ({ page, errors } = await openPage(browser.context));
    await page.goto(host.baseUrl);
    await page.locator('[data-sidebar="expanded"]').waitFor();
    // The notes come from the configured provider, not the cloud.
    await invoke(page, 'set_cloud_route_active', { active: false });
    await invoke(page, 'api_save_model_config', { provider: 'openai', model: 'gpt-4o', whisperModel: 'large-v3', apiKey: 'sk-e2e' });
    // Recordings go to a folder the user chose instead of the default one.
    chosenFolder = join(host.root, 'home', 'Chosen Recordings');
    const preferences = await invoke(page, 'get_recording_preferences');
    await invoke(page, 'set_recording_preferences', { preferences: { ...preferences, save_folder: chosenFolder } });
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    await streaming?.stop();
    provider?.stop();
    await pulse?.stop();
  });

  test('record, see the live transcript, stop, find the meeting, its files and its notes', async () => {
    await page.getByRole('button', { name: 'Take Notes' }).click();
    await page.waitForURL(/\/meeting-details\?id=/, { timeout: 20000 });
    const meetingId = new URL(page.url()).searchParams.get('id');
    const lines = page.locator('[data-live-line]');
    await lines.nth(1).waitFor({ timeout: 30000 });
    assert.deepEqual(await lines.locator('[data-speaker]').allTextContents(), ['Speaker A', 'Speaker B']);
    assert.match(await lines.nth(0).textContent(), /Good morning, everyone\./);
    assert.match(await lines.nth(1).textContent(), /Let us review the budget\./);
    const title = (await page.locator('[data-meeting-recording-panel] h1').textContent()).trim();
    assert.match(title, /^Meeting \d\d_\d\d_\d\d_\d\d_\d\d_\d\d$/);

    mkdirSync(RESULTS, { recursive: true });
    await page.screenshot({ path: join(RESULTS, 'recording-while-recording.png') });

    await page.locator('[data-recording-controls] button[aria-label="Stop recording"]').click();
    // Away from the meeting at once: its notes are still asked for after the save.
    await page.getByRole('button', { name: 'Dashboard' }).first().click();
    await page.locator('[data-page="dashboard"]').waitFor();
    await page.locator('[data-recording-area="idle"]').waitFor({ timeout: 20000 });
    const row = page.locator(`[data-meeting-row="${meetingId}"]`);
    await row.waitFor();
    assert.equal((await row.locator('[data-meeting-title]').textContent()).trim(), title);

    const folder = await eventually(
      () =>
        meetingFolders(host.root).find((dir) =>
          ['audio.mp4', 'transcripts.json', 'metadata.json'].every((file) => existsSync(join(dir, file))),
        ),
      30000,
      'the meeting folder with its three files',
    ).catch((error) => {
      throw new Error(`${error.message}; files: ${filesUnder(host.root).join(', ')}`);
    });
    assert.ok(statSync(join(folder, 'audio.mp4')).size > 0, 'audio.mp4 holds audio');
    assert.ok(folder.startsWith(`${chosenFolder}/`), `the meeting folder ${folder} is in the chosen recordings folder`);
    await row.locator('[data-status]').waitFor({ state: 'attached', timeout: 15000 }).catch(() => {});
    await page.screenshot({ path: join(RESULTS, 'recording-after-stop.png') });

    await page.locator('[data-sonner-toast]', { hasText: 'Notes ready!' }).waitFor({ timeout: 30000 });
    const summary = await invoke(page, 'api_get_summary', { meetingId });
    assert.equal(summary.status, 'completed');
    assert.match(JSON.stringify(summary.data), /The budget review starts on Monday\./);
    assert.doesNotMatch(page.url(), /meeting-details/, 'the meeting page was never opened again');
    // The backend here is the streaming fake alone: the background sync has no one to answer it.
    const syncPulls = /^\[(MeetingSync|SchoolSync)\] .*([Pp]ull|push) failed/;
    assert.deepEqual(errors.filter((e) => !syncPulls.test(e)), [], 'no console error');
  });

  test('a streaming failure warns that live transcription stopped while the recording goes on', async () => {
    await page.getByRole('button', { name: 'Take Notes' }).click();
    await page.waitForURL(/\/meeting-details\?id=/, { timeout: 20000 });
    const warning = page.locator('[data-sonner-toast]', { hasText: 'Live transcription stopped' });
    await warning.waitFor({ timeout: 30000 });
    assert.match(await warning.textContent(), /still being recorded/);
    assert.equal(await warning.getByRole('button', { name: 'Retry' }).count(), 1);
    assert.doesNotMatch(await page.locator('body').textContent(), /local Whisper|continuing with local/i);
    assert.equal(await page.locator('[data-recording-controls]').count(), 1, 'the recording controls remain');
    await page.waitForTimeout(1500);
    assert.equal(await page.locator('[data-recording-area="recording"]').count(), 1, 'still recording');
    await page.screenshot({ path: join(RESULTS, 'recording-streaming-failed.png') });
    // The warning stays up (it carries the retry), so the sidebar's button stops.
    await page.locator('[data-recording-area="recording"] button[aria-label="Stop recording"]').click();
    await page.locator('[data-recording-area="idle"]').waitFor({ timeout: 20000 });
  });
});
