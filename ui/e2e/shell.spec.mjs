// The real page in headless Chromium against the real core (the test host).
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { emitFromCore, launchBrowser, openPage, RESULTS, startTestHost } from './harness.mjs';

describe('the page against the test host', () => {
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

  test('the main window starts, reaches the dashboard and talks to the core both ways', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(host.baseUrl);
    await page.locator('[data-page="dashboard"]').waitFor();
    assert.equal(await page.locator('[data-startup-screen]').count(), 0, 'the start-up screen gave way');
    assert.equal(await page.locator('html').getAttribute('data-page-hidden'), 'false');

    const firstLaunch = await page.evaluate(() => window.__VELMARIS_TEST__.invoke('check_first_launch'));
    assert.equal(typeof firstLaunch, 'boolean', 'check_first_launch answers a boolean');

    const token = await page.evaluate(() => window.__VELMARIS_WS_BRIDGE__.token);
    await page.evaluate(() => window.__VELMARIS_TEST__.record('e2e-ping'));
    await emitFromCore(host.baseUrl, token, 'e2e-ping', { n: 1 });
    await page.waitForFunction(() => window.__VELMARIS_TEST__.received['e2e-ping'].length === 1);
    assert.deepEqual(await page.evaluate(() => window.__VELMARIS_TEST__.received['e2e-ping']), [{ n: 1 }]);

    // A native event the shell itself handles: the deep link shows its toast.
    await emitFromCore(host.baseUrl, token, 'deep-link', 'velmaris://welcome-back');
    await page.locator('[data-sonner-toast][data-visible="true"]', { hasText: 'Welcome back!' }).waitFor();
    await page.waitForTimeout(600); // let the toast finish sliding in

    mkdirSync(RESULTS, { recursive: true });
    await page.screenshot({ path: join(RESULTS, 'main-window-1300x840.png') });
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
  });

  test('another site gets neither the bridge token nor an emit into the core', async () => {
    const { page } = await openPage(browser.context);
    await page.goto(host.baseUrl);
    const token = await page.evaluate(() => window.__VELMARIS_WS_BRIDGE__.token);
    await page.close();
    const { port } = new URL(host.baseUrl);
    const status = (path, { method = 'GET', headers = {} } = {}) =>
      new Promise((done, fail) => {
        const request = httpRequest({ host: '127.0.0.1', port, path, method, headers }, (response) => {
          response.resume();
          done(response.statusCode);
        });
        request.on('error', fail);
        request.end(method === 'POST' ? JSON.stringify({ event: 'e2e-probe', payload: null }) : undefined);
      });
    const config = '/__velmaris/bridge-config.js';
    const emit = `/__velmaris/emit?token=${token}`;
    assert.equal(await status(config, { headers: { 'Sec-Fetch-Site': 'same-origin' } }), 200);
    assert.equal(await status(config, { headers: { 'Sec-Fetch-Site': 'cross-site' } }), 403, 'a script tag elsewhere');
    assert.equal(await status(config), 403, 'no sign of our own page');
    assert.equal(await status(config, { headers: { Referer: 'http://evil.example/' } }), 403);
    assert.equal(await status(config, { headers: { Host: `evil.example:${port}`, 'Sec-Fetch-Site': 'same-origin' } }), 403, 'another name for loopback');
    assert.equal(await status(emit, { method: 'POST', headers: { Origin: 'http://evil.example' } }), 403);
    assert.equal(await status(emit, { method: 'POST' }), 200, 'the harness itself, without an Origin');
  });

  test('an unknown route renders no page inside the layout', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(`${host.baseUrl}no-such-page`);
    await page.locator('[data-content-frame]').waitFor();
    assert.equal(await page.locator('[data-page]').count(), 0);
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
  });

  test('a lazy route loads its own page', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(`${host.baseUrl}settings?tab=general`);
    await page.locator('[data-page="settings"]').waitFor();
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
  });

  test('the dictation widget window renders only its overlay, on a transparent background', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(`${host.baseUrl}?window=dictation-widget`);
    await page.locator('[data-overlay="dictation-widget"]').waitFor({ state: 'attached' });
    const shown = await page.evaluate(() => ({
      rootChildren: [...document.getElementById('root').children].map((el) => el.getAttribute('data-overlay')),
      html: getComputedStyle(document.documentElement).backgroundColor,
      body: getComputedStyle(document.body).backgroundColor,
      layout: document.querySelectorAll('[data-app-row], [data-startup-screen], [data-sonner-toaster]').length,
    }));
    assert.deepEqual(shown.rootChildren, ['dictation-widget']);
    assert.equal(shown.html, 'rgba(0, 0, 0, 0)');
    assert.equal(shown.body, 'rgba(0, 0, 0, 0)');
    assert.equal(shown.layout, 0);
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
  });
});
