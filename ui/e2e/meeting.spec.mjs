// A saved meeting in the real page against the real core and the fake model
// provider: notes generated with a template, edited in the block editor,
// kept across a reload, and the older version restored after a regeneration.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, RESULTS, startSignedIn } from './harness.mjs';

const MEETING = 'e2e-meeting-1';
const FIRST_NOTES = '# Launch review\n\n- The launch budget is forty thousand.\n- Dana sends the slides on Friday.';
const SECOND_NOTES = '# Launch review (short)\n\n- Budget agreed.';

/** The fake model provider as a program; resolves with its base address. */
function startFakeProvider() {
  const program = resolve(dirname(process.env.VELMARIS_TEST_HOST), 'tests', 'velmaris-fake-llm-providers');
  const child = spawn(program, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const base = new Promise((done, fail) => {
    child.once('error', fail);
    createInterface({ input: child.stdout }).once('line', (line) => done(line.trim().replace(/\/$/, '')));
  });
  return base.then((url) => ({
    url,
    replyWith: async (text) => {
      const response = await fetch(`${url}/fake/reply-text`, { method: 'POST', body: text });
      assert.equal(response.status, 200);
    },
    stop: () => child.kill('SIGTERM'),
  }));
}

const invoke = (page, cmd, args) => page.evaluate(([c, a]) => window.__VELMARIS_TEST__.invoke(c, a), [cmd, args]);

describe('a saved meeting on the meeting page', () => {
  let host;
  let browser;
  let provider;

  before(async () => {
    provider = await startFakeProvider();
    process.env.VELMARIS_DEPLOY_OPENAI_API_BASE = provider.url;
    host = await startSignedIn();
    browser = await launchBrowser(host);
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    provider?.stop();
  });

  test('notes made with a template, edited, reloaded, and restored after a regeneration', { timeout: 90000 }, async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(host.baseUrl);
    await page.locator('[data-page="dashboard"]').waitFor();

    const created = new Date(Date.now() - 3600 * 1000).toISOString();
    await invoke(page, 'cloud_sync_import', {
      data: {
        meetings: [{ id: MEETING, title: 'Launch review', is_private: false, created_at: created, updated_at: created }],
        transcripts: [
          { id: 't1', meeting_id: MEETING, transcript: 'We agreed the launch budget is forty thousand.', timestamp: created, audio_start_time: 0, audio_end_time: 20, speaker_label: 'SPEAKER_00' },
          { id: 't2', meeting_id: MEETING, transcript: 'Dana sends the slides on Friday.', timestamp: created, audio_start_time: 20, audio_end_time: 125, speaker_label: 'B' },
        ],
      },
    });
    // Signed out: notes come from the configured provider, not the cloud.
    await invoke(page, 'set_cloud_route_active', { active: false });
    await invoke(page, 'api_save_model_config', { provider: 'openai', model: 'gpt-4o', whisperModel: 'large-v3', apiKey: 'sk-e2e' });
    await provider.replyWith(FIRST_NOTES);

    await page.goto(`${host.baseUrl}meeting-details?id=${MEETING}`);
    await page.getByTestId('transcript-view').getByText('Dana sends the slides on Friday.').waitFor();
    assert.equal(await page.getByTestId('meeting-duration').textContent(), '2m 5s');
    await page.getByTestId('notes-empty').waitFor();

    try {
      await generateEditReloadRestore(page, provider);
    } catch (error) {
      mkdirSync(RESULTS, { recursive: true });
      await page.screenshot({ path: join(RESULTS, 'meeting-page-failure.png') });
      throw error;
    }

    mkdirSync(RESULTS, { recursive: true });
    await page.screenshot({ path: join(RESULTS, 'meeting-page-1300x840.png') });
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
  });
});

async function generateEditReloadRestore(page, provider) {
    // Generate with a template from the menu.
    await page.getByRole('button', { name: 'Templates' }).click();
    await page.getByRole('menu').getByRole('menuitem').first().click();
    const editor = page.getByTestId('summary-editor');
    await editor.getByText('The launch budget is forty thousand.').waitFor({ timeout: 30000 });

    // Edit in the real editor; the edit saves by itself.
    await editor.getByText('Dana sends the slides on Friday.').click();
    await page.keyboard.press('End');
    await page.keyboard.type(' Edited in the browser.');
    await editor.locator('[data-save-state="saved"]').waitFor({ timeout: 15000 });

    // An edit followed at once by leaving the page is saved on the way out.
    await editor.getByText('The launch budget is forty thousand.').click();
    await page.keyboard.press('End');
    await page.keyboard.type(' Confirmed.');
    await page.evaluate(() => {
      history.pushState(null, '', '/');
      dispatchEvent(new PopStateEvent('popstate'));
    });
    await page.locator('[data-page="dashboard"]').waitFor();

    await page.goto(`${page.url().replace(/\/$/, '')}/meeting-details?id=${MEETING}`);
    const reloaded = page.getByTestId('summary-editor');
    await reloaded.getByText('Dana sends the slides on Friday. Edited in the browser.').waitFor();
    await reloaded.getByText('The launch budget is forty thousand. Confirmed.').waitFor();

    // A regeneration replaces the notes; undo brings the edited version back.
    await provider.replyWith(SECOND_NOTES);
    await page.getByRole('button', { name: 'Regenerate summary' }).first().click();
    await reloaded.getByText('Budget agreed.').waitFor({ timeout: 30000 });
    await page.getByTestId('undo-bar').getByRole('button', { name: 'Undo' }).click();
    await reloaded.getByText('Dana sends the slides on Friday. Edited in the browser.').waitFor();
    const restored = await invoke(page, 'api_get_summary', { meetingId: MEETING });
    assert.match(JSON.stringify(restored.data), /Edited in the browser/);
}
