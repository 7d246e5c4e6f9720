// The pill overlay page alone, on a transparent background, following the
// dictation state events the core sends.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { emitFromCore, launchBrowser, openPage, RESULTS, startTestHost } from './harness.mjs';

describe('the dictation pill against the test host', () => {
  let host;
  let browser;

  before(async () => {
    host = await startTestHost();
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
  });

  test('the pill renders alone, transparent, and follows the session', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.setViewportSize({ width: 520, height: 72 });
    await page.goto(`${host.baseUrl}index.html?window=dictation-pill`);
    await page.locator('[data-overlay="dictation-pill"]').waitFor({ state: 'attached' });

    const backgrounds = await page.evaluate(() => [getComputedStyle(document.documentElement).backgroundColor, getComputedStyle(document.body).backgroundColor]);
    assert.deepEqual(backgrounds, ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)']);
    // Only the overlay: no main-window frame, no routes, nothing drawn while idle.
    assert.equal(await page.locator('[data-app-row], [data-page], [data-startup-screen]').count(), 0);
    assert.equal(await page.locator('[data-pill], [data-pill-error]').count(), 0);

    const token = await page.evaluate(() => window.__VELMARIS_WS_BRIDGE__.token);
    await emitFromCore(host.baseUrl, token, 'dictation-state', { state: 'listening', enabled: true });
    await page.locator('[data-pill="listening"]', { hasText: 'Listening…' }).waitFor();
    await emitFromCore(host.baseUrl, token, 'dictation-partial', { text: 'please book the meeting room for Thursday afternoon' });
    await page.locator('[data-partial]', { hasText: 'Thursday afternoon' }).waitFor();
    mkdirSync(RESULTS, { recursive: true });
    await page.waitForTimeout(300); // the capsule's entry
    await page.screenshot({ path: join(RESULTS, 'dictation-pill-listening.png'), omitBackground: true });

    await emitFromCore(host.baseUrl, token, 'dictation-state', { state: 'correcting', enabled: true });
    await page.locator('[data-pill="correcting"]', { hasText: 'Polishing…' }).waitFor();
    await emitFromCore(host.baseUrl, token, 'dictation-done', { text: 'Please book the room.', raw_fallback: false, injected: true });
    await emitFromCore(host.baseUrl, token, 'dictation-state', { state: 'done', enabled: true });
    await page.locator('[data-pill="done"]', { hasText: 'Inserted' }).waitFor();
    await emitFromCore(host.baseUrl, token, 'dictation-state', { state: 'error', error_kind: 'offline', enabled: true });
    await page.locator('[data-pill-error="offline"]', { hasText: "You're offline" }).waitFor();
    await emitFromCore(host.baseUrl, token, 'dictation-state', { state: 'idle', enabled: true });
    await page.locator('[data-pill], [data-pill-error]').first().waitFor({ state: 'detached' });

    assert.deepEqual(errors, [], 'no console error');
    await page.close();
  });
});
