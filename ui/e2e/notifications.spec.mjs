// A notification stored by the real notification service reaches the
// notification history page and the bell's panel.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, RESULTS, startSignedIn } from './harness.mjs';

const NOTIFICATION = {
  title: 'Notes are ready',
  body: 'The summary of Weekly sync is ready',
  notification_type: 'Test',
  priority: 'Normal',
  timeout: 'Default',
  sound: false,
  actions: [],
};

describe('notifications against the test host', () => {
  let host;
  let browser;

  before(async () => {
    host = await startSignedIn();
    browser = await launchBrowser(host);
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
  });

  test('a stored notification appears on the page and in the bell', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(`${host.baseUrl}notifications`);
    await page.locator('[data-page="notifications"] [data-empty]').waitFor();

    await page.evaluate(() => window.__VELMARIS_TEST__.invoke('initialize_notification_manager_manual'));
    await page.evaluate((notification) => window.__VELMARIS_TEST__.invoke('show_notification', { notification }), NOTIFICATION);

    const entry = page.locator('[data-page="notifications"] [data-notification]', { hasText: 'Notes are ready' });
    await entry.waitFor();
    assert.equal(await entry.getAttribute('data-read'), 'false');
    assert.match(await entry.textContent(), /Just now/);

    // The bell in the sidebar shows the count and the panel.
    const bell = page.locator('[data-notification-bell]');
    await page.locator('[data-unread-badge]', { hasText: '1' }).waitFor();
    await bell.click();
    await page.locator('[data-notification-panel] [data-notification]', { hasText: 'Notes are ready' }).waitFor();
    await page.keyboard.press('Escape');

    await entry.click();
    await page.waitForFunction(() => document.querySelector('[data-page="notifications"] [data-notification]')?.getAttribute('data-read') === 'true');
    const unread = await page.evaluate(() => window.__VELMARIS_TEST__.invoke('notifications_get_unread_count'));
    assert.equal(unread, 0);

    mkdirSync(RESULTS, { recursive: true });
    await page.screenshot({ path: join(RESULTS, 'notifications-page.png') });
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
  });
});
