// The meeting page plays the meeting's recorded audio from its folder in the
// recordings folder through the core's asset route, with byte ranges; files
// outside the recordings folder and the app data are refused.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, rmSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, RESULTS, startTestHost } from './harness.mjs';

const MEETING = 'e2e-audio-1';
const TITLE = 'Audio review';

const invoke = (page, cmd, args) => page.evaluate(([c, a]) => window.__VELMARIS_TEST__.invoke(c, a), [cmd, args]);
const failureOf = (page, cmd, args) =>
  page.evaluate(
    ([c, a]) => window.__VELMARIS_TEST__.invoke(c, a).then(() => null, (e) => String(e?.message ?? e)),
    [cmd, args],
  );

// Status and headers of an asset request made by the page itself.
const fetchAsset = (page, path, { range, token = true } = {}) =>
  page.evaluate(
    async ([p, r, withToken]) => {
      const secret = withToken ? window.__VELMARIS_WS_BRIDGE__.token : 'wrong';
      const url = `/__velmaris/asset?token=${encodeURIComponent(secret)}&path=${encodeURIComponent(p)}`;
      const response = await fetch(url, r ? { headers: { Range: r } } : {});
      const body = await response.arrayBuffer();
      return {
        status: response.status,
        contentRange: response.headers.get('content-range'),
        contentType: response.headers.get('content-type'),
        acceptRanges: response.headers.get('accept-ranges'),
        length: body.byteLength,
      };
    },
    [path, range ?? null, token],
  );

describe('the meeting audio', () => {
  let host;
  let browser;
  let folder;

  before(async () => {
    host = await startTestHost();
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    // The host's recordings folder may be its current folder's (no Music folder here): leave nothing behind.
    if (!folder || !existsSync(folder)) return;
    rmSync(folder, { recursive: true, force: true });
    const recordings = dirname(folder);
    if (readdirSync(recordings).length === 0) rmSync(recordings, { recursive: true, force: true });
  });

  test('plays the recording of the meeting and serves nothing outside the scope', { timeout: 60000 }, async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(host.baseUrl);
    await page.locator('[data-page="dashboard"]').waitFor();

    // A saved meeting whose folder (named as the recorder names it) holds a 3 s recording.
    const minute = new Date(Math.floor((Date.now() - 3600 * 1000) / 60000) * 60000);
    const created = minute.toISOString();
    const recordings = await invoke(page, 'get_default_recordings_folder_path', {});
    folder = join(recordings, `${TITLE}_${created.slice(0, 16).replace('T', '_').replace(':', '-')}`);
    mkdirSync(folder, { recursive: true });
    const audio = join(folder, 'audio.mp4');
    execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=3', '-c:a', 'aac', '-y', audio]);
    const size = statSync(audio).size;
    await invoke(page, 'cloud_sync_import', {
      data: { meetings: [{ id: MEETING, title: TITLE, is_private: false, created_at: created, updated_at: created }] },
    });
    // Finding the folder stores it on the meeting (opening it may fail here: no file manager).
    await failureOf(page, 'open_meeting_folder', { meetingId: MEETING });

    await page.goto(`${host.baseUrl}meeting-details?id=${MEETING}`);
    const player = page.getByTestId('meeting-audio').locator('audio');
    await player.waitFor({ state: 'attached' });
    const duration = await player.evaluate(
      (element) =>
        new Promise((resolve, reject) => {
          const done = () => resolve(element.duration);
          if (element.readyState >= 1) return done();
          element.addEventListener('loadedmetadata', done, { once: true });
          element.addEventListener('error', () => reject(new Error(`media error ${element.error?.code}`)), { once: true });
        }),
    );
    assert.ok(Math.abs(duration - 3) < 0.2, `duration ${duration}`);
    assert.deepEqual(errors, [], 'no console error while playing');

    // Byte ranges: a part, an open end, a suffix and one past the end.
    const part = await fetchAsset(page, audio, { range: 'bytes=0-99' });
    assert.deepEqual(part, { status: 206, contentRange: `bytes 0-99/${size}`, contentType: 'audio/mp4', acceptRanges: 'bytes', length: 100 });
    const tail = await fetchAsset(page, audio, { range: 'bytes=-10' });
    assert.equal(tail.contentRange, `bytes ${size - 10}-${size - 1}/${size}`);
    assert.equal((await fetchAsset(page, audio, { range: 'bytes=100-' })).length, size - 100);
    const beyond = await fetchAsset(page, audio, { range: `bytes=${size}-` });
    assert.equal(beyond.status, 416);
    assert.equal(beyond.contentRange, `bytes */${size}`);
    const whole = await fetchAsset(page, audio);
    assert.equal(whole.status, 200);
    assert.equal(whole.length, size);

    // Outside the scope, through a climb out of the folder, or without the token: refused.
    assert.equal((await fetchAsset(page, '/etc/hostname')).status, 403);
    assert.equal((await fetchAsset(page, join(folder, '..', '..', '..', '..', 'etc', 'hostname'))).status, 403);
    assert.equal((await fetchAsset(page, audio, { token: false })).status, 403);

    mkdirSync(RESULTS, { recursive: true });
    await page.screenshot({ path: join(RESULTS, 'meeting-audio.png') });
    // The only errors are the refused requests this test made on purpose.
    assert.deepEqual(errors.filter((e) => !/status of (403|416)/.test(e)), [], 'no other console error');
    await page.close();
  });
});
