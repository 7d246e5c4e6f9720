// The ask drawer of a meeting against the real core and the fake model
// provider: the meeting is prepared for questions, a question gets an answer
// from the transcript, and a model answer carrying markup shows it as text
// and runs nothing. The test host indexes with its deterministic embedding
// source (the program itself has none).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { dirname, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, startSignedIn } from './harness.mjs';

const MEETING = 'e2e-ask-1';
const HOSTILE = 'The budget is forty thousand. <img src=x onerror="window.__askRan=1"> <script>window.__askRan=2</script>';

function startFakeProvider() {
  const program = resolve(dirname(process.env.VELMARIS_TEST_HOST), 'tests', 'velmaris-fake-llm-providers');
  const child = spawn(program, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((done, fail) => {
    child.once('error', fail);
    createInterface({ input: child.stdout }).once('line', (line) =>
      done({ url: line.trim().replace(/\/$/, ''), stop: () => child.kill('SIGTERM') }),
    );
  });
}

const invoke = (page, cmd, args) => page.evaluate(([c, a]) => window.__VELMARIS_TEST__.invoke(c, a), [cmd, args]);

describe('asking about a meeting', () => {
  let host;
  let browser;
  let provider;

  before(async () => {
    provider = await startFakeProvider();
    process.env.VELMARIS_DEPLOY_OPENAI_API_BASE = provider.url;
    host = await startSignedIn({ env: { VELMARIS_TEST_EMBEDDINGS: 'hashed' } });
    browser = await launchBrowser(host);
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    provider?.stop();
  });

  test('a grounded answer, shown as text with its markup inert', { timeout: 90000 }, async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(host.baseUrl);
    await page.locator('[data-page="dashboard"]').waitFor();

    const created = new Date(Date.now() - 3600 * 1000).toISOString();
    await invoke(page, 'cloud_sync_import', {
      data: {
        meetings: [{ id: MEETING, title: 'Budget call', is_private: false, created_at: created, updated_at: created }],
        transcripts: [
          { id: 'a1', meeting_id: MEETING, transcript: 'We set the launch budget at forty thousand.', timestamp: created, audio_start_time: 0, audio_end_time: 30 },
        ],
      },
    });
    // Signed out: notes come from the configured provider, not the cloud.
    await invoke(page, 'set_cloud_route_active', { active: false });
    await invoke(page, 'api_save_model_config', { provider: 'openai', model: 'gpt-4o', whisperModel: 'large-v3', apiKey: 'sk-e2e' });
    await fetch(`${provider.url}/fake/reply-text`, { method: 'POST', body: '# Budget call\n\n- Budget: forty thousand.' });
    await invoke(page, 'api_process_transcript', {
      meetingId: MEETING, text: 'We set the launch budget at forty thousand.', model: 'openai', modelName: 'gpt-4o', userNotesMarkdown: '',
    });
    for (let i = 0; i < 60; i += 1) {
      const summary = await invoke(page, 'api_get_summary', { meetingId: MEETING });
      if (summary.status === 'completed') break;
      await page.waitForTimeout(500);
    }
    // Questions need the meeting indexed: the drawer offers to prepare it.
    assert.equal((await invoke(page, 'rag_check_meeting_indexed', { meetingId: MEETING })).isIndexed, false);

    await page.goto(`${host.baseUrl}meeting-details?id=${MEETING}`);
    await page.getByRole('button', { name: 'Ask Velm' }).click();
    const panel = page.getByTestId('ask-panel');
    await panel.getByRole('button', { name: 'Start Ask Velm' }).click();
    const field = panel.getByRole('textbox', { name: 'Message to Velm' });
    await assert.doesNotReject(field.waitFor({ state: 'visible' }));
    await page.waitForFunction(() => !document.querySelector('[aria-label="Message to Velm"]')?.disabled, null, { timeout: 20000 });

    await fetch(`${provider.url}/fake/reply-text`, { method: 'POST', body: HOSTILE });
    await field.fill('What is the launch budget?');
    await field.press('Enter');
    const answer = panel.locator('[data-role="assistant"]').last();
    await answer.getByText('The budget is forty thousand.').waitFor({ timeout: 30000 });
    // The answer cites the transcript the search found.
    await answer.getByRole('button', { name: /We set the launch budget at forty thousand\./ }).waitFor();
    assert.equal(await answer.locator('img, script').count(), 0);
    assert.match(await answer.textContent(), /<script>/);
    assert.equal(await page.evaluate(() => window.__askRan ?? null), null, 'nothing from the answer ran');
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
  });
});
