// The action-items page signed in against the fake cloud API: items typed
// into the field are kept by the cloud, one is completed, and the search
// narrows the list.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, RESULTS, startSignedIn } from './harness.mjs';

describe('the action-items page', () => {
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

  test('items are added, completed and filtered', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(`${host.baseUrl}action-items`);
    const field = page.getByLabel('Add an action item...');
    for (const text of ['Send the budget to Lea', 'Book the review room', 'Draft the agenda']) {
      await field.fill(text);
      await field.press('Enter');
      await page.locator('[data-action-item]', { hasText: text }).waitFor();
    }

    await page.getByRole('checkbox', { name: 'Complete: Book the review room' }).click();
    await page.locator('[data-counts]', { hasText: '2 open · 1 completed' }).waitFor();

    // A new start reads them back from the cloud.
    await page.reload();
    await page.locator('[data-counts]', { hasText: '2 open · 1 completed' }).waitFor();
    // The completed one has left the open list.
    await page.locator('[data-action-item]', { hasText: 'Draft the agenda' }).waitFor();
    assert.equal(await page.locator('[data-action-item]', { hasText: 'Book the review room' }).count(), 0);

    await page.getByLabel('Search action items...').fill('budget');
    await page.locator('[data-action-item]', { hasText: 'Draft the agenda' }).waitFor({ state: 'detached' });
    assert.deepEqual(await page.locator('[data-action-item]').allInnerTexts().then((rows) => rows.map((r) => r.split('\n')[0].trim())), [
      'Send the budget to Lea',
    ]);

    mkdirSync(RESULTS, { recursive: true });
    await page.screenshot({ path: join(RESULTS, 'action-items-filtered.png') });
    assert.deepEqual(errors.filter((e) => !/Failed to load resource/.test(e)), []);
  });
});
