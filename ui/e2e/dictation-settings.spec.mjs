// The Dictation settings tab signed in against the fake cloud API: a snippet
// is added, read back after a reload and deleted; a tone chosen for an
// application is stored in the cloud and shown again after a reload.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, RESULTS, SIGNED_IN_USER, startSignedIn, until } from './harness.mjs';

const cloudState = async (host) => (await (await fetch(`${host.cloudBase}/__fake/state`)).json()).dictation[SIGNED_IN_USER.email];

describe('the dictation settings against the test host', () => {
  let host;
  let browser;

  before(async () => {
    host = await startSignedIn({
      seed: {
        dictation: {
          [SIGNED_IN_USER.email]: {
            app_profiles: [
              { id: 'seeded-editor', bundle_id: 'com.example.editor', app_name: 'Editor', tone_instructions: null, formatting: 'verbatim', updated_at: '2026-03-01T09:00:00Z' },
            ],
          },
        },
      },
    });
    browser = await launchBrowser(host);
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
  });

  test('a snippet is added, kept across a reload and deleted; a tone is stored per application', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(`${host.baseUrl}settings?tab=dictation`);
    await page.getByText('No snippets yet — add a trigger and its expansion below.').waitFor();

    await page.getByLabel('Trigger', { exact: true }).fill(' addr ');
    const expansion = page.getByLabel('Expands to…');
    await expansion.fill('12 Harbour Street, Springfield');
    await expansion.press('Enter');
    await page.locator('[data-snippet="addr"]', { hasText: '12 Harbour Street, Springfield' }).waitFor();

    await page.reload();
    await page.locator('[data-snippet="addr"]').waitFor();
    const [stored] = (await cloudState(host)).snippets;
    assert.equal(stored.trigger, 'addr');
    assert.equal(stored.replacement, '12 Harbour Street, Springfield');

    await page.getByRole('button', { name: 'Delete snippet: addr' }).click();
    await page.getByText('No snippets yet — add a trigger and its expansion below.').waitFor();
    await until('the snippet marked deleted in the cloud', async () => Boolean((await cloudState(host)).snippets[0].deleted_at));

    // The presets come first, the seeded application after them.
    const rows = await page.locator('[data-app-style]').evaluateAll((found) => found.map((row) => row.getAttribute('data-app-style')));
    assert.deepEqual(rows, ['com.apple.mail', 'com.tinyspeck.slackmacgap', 'notion.id', '*', 'com.example.editor']);
    const slack = page.getByRole('group', { name: 'Slack' });
    await slack.getByRole('button', { name: 'Casual' }).click();
    await slack.getByRole('button', { name: 'Casual', pressed: true }).waitFor();
    const slackProfile = async () => (await cloudState(host)).app_profiles.find((p) => p.bundle_id === 'com.tinyspeck.slackmacgap');
    await until('the Slack profile in the cloud', async () => (await slackProfile())?.formatting === 'casual');
    assert.equal((await slackProfile()).app_name, 'Slack');

    await page.reload();
    await page.getByRole('group', { name: 'Slack' }).getByRole('button', { name: 'Casual', pressed: true }).waitFor();
    await page.getByRole('group', { name: 'Editor' }).getByRole('button', { name: 'Verbatim', pressed: true }).waitFor();
    assert.equal(await page.locator('[data-snippet]').count(), 0);

    mkdirSync(RESULTS, { recursive: true });
    await page.locator('[data-app-style="*"]').scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(RESULTS, 'dictation-settings-styles.png') });
    assert.deepEqual(errors.filter((e) => !/Failed to load resource/.test(e)), []);
  });
});
