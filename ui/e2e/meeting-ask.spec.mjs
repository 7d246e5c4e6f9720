// The ask drawer of a meeting. Offline, against the real core and the fake
// model provider: the meeting is prepared for questions, a question gets an
// answer from the transcript, and a model answer carrying markup shows it as
// text and runs nothing. The test host indexes with its deterministic
// embedding source (the program itself has none). Online, the same drawer
// asks the cloud (the fake cloud API, which holds the pushed transcript).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, startFakeProvider, startSignedIn } from './harness.mjs';

const MEETING = 'e2e-ask-1';
const TRANSCRIPT = 'We set the launch budget at forty thousand.';
const HOSTILE = 'The budget is forty thousand. <img src=x onerror="window.__askRan=1"> <script>window.__askRan=2</script>';

const invoke = (page, cmd, args) => page.evaluate(([c, a]) => window.__VELMARIS_TEST__.invoke(c, a), [cmd, args]);

describe('asking about a meeting', () => {
  let host;
  let browser;
  let provider;

  before(async () => {
    provider = await startFakeProvider();
    process.env.VELMARIS_DEPLOY_OPENAI_API_BASE = provider.url;
    // The cloud holds the meeting as the page pushed it earlier.
    const pushed = new Date(Date.now() - 3600 * 1000).toISOString();
    host = await startSignedIn({
      env: { VELMARIS_TEST_EMBEDDINGS: 'hashed' },
      seed: {
        meetings: [{ id: MEETING, title: 'Budget call', is_private: false, created_at: pushed, updated_at: pushed }],
        transcripts: [{ id: 'a1', meeting_id: MEETING, transcript: TRANSCRIPT, timestamp: pushed, sequence_id: 0 }],
      },
    });
    browser = await launchBrowser(host);
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    provider?.stop();
  });

  /** What the fake cloud API was asked, as "METHOD path". */
  const cloudRequests = async () =>
    (await (await fetch(`${host.cloudBase}/__fake/state`)).json()).requests.map((r) => `${r.method} ${r.path}`);

  test('offline, the core answers, shown as text with its markup inert', { timeout: 90000 }, async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(host.baseUrl);
    await page.locator('[data-page="dashboard"]').waitFor();

    const created = new Date(Date.now() - 3600 * 1000).toISOString();
    await invoke(page, 'cloud_sync_import', {
      data: {
        meetings: [{ id: MEETING, title: 'Budget call', is_private: false, created_at: created, updated_at: created }],
        transcripts: [
          { id: 'a1', meeting_id: MEETING, transcript: TRANSCRIPT, timestamp: created, audio_start_time: 0, audio_end_time: 30 },
        ],
      },
    });
    // Signed out: notes come from the configured provider, not the cloud.
    await invoke(page, 'set_cloud_route_active', { active: false });
    await invoke(page, 'api_save_model_config', { provider: 'openai', model: 'gpt-4o', whisperModel: 'large-v3', apiKey: 'sk-e2e' });
    await fetch(`${provider.url}/fake/reply-text`, { method: 'POST', body: '# Budget call\n\n- Budget: forty thousand.' });
    await invoke(page, 'api_process_transcript', {
      meetingId: MEETING, text: TRANSCRIPT, model: 'openai', modelName: 'gpt-4o', userNotesMarkdown: '',
    });
    for (let i = 0; i < 60; i += 1) {
      const summary = await invoke(page, 'api_get_summary', { meetingId: MEETING });
      if (summary.status === 'completed') break;
      await page.waitForTimeout(500);
    }
    // Questions need the meeting indexed: the drawer offers to prepare it.
    assert.equal((await invoke(page, 'rag_check_meeting_indexed', { meetingId: MEETING })).isIndexed, false);

    await page.goto(`${host.baseUrl}meeting-details?id=${MEETING}`);
    const askButton = page.getByRole('button', { name: 'Ask Velm' });
    await askButton.waitFor();
    // The web view reports the device offline; the core on this machine stays reachable.
    await page.evaluate(() => {
      Object.defineProperty(Navigator.prototype, 'onLine', { configurable: true, get: () => false });
      window.dispatchEvent(new Event('offline'));
    });
    await askButton.click();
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
    assert.ok(!(await cloudRequests()).some((r) => r.includes('/rag/') || r.endsWith('/ask')), 'the cloud was not asked');
    await page.close();
  });

  test('online, the cloud indexes the meeting and answers from its transcript', { timeout: 60000 }, async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(`${host.baseUrl}meeting-details?id=${MEETING}`);
    await page.getByRole('button', { name: 'Ask Velm' }).click();
    const panel = page.getByTestId('ask-panel');
    await panel.getByRole('button', { name: 'Start Ask Velm' }).click();
    const field = panel.getByRole('textbox', { name: 'Message to Velm' });
    await page.waitForFunction(() => !document.querySelector('[aria-label="Message to Velm"]')?.disabled, null, { timeout: 20000 });

    await field.fill('What is the launch budget?');
    await field.press('Enter');
    const answer = panel.locator('[data-role="assistant"]').last();
    await answer.getByText(`From the meeting: ${TRANSCRIPT}`).waitFor({ timeout: 30000 });
    await answer.getByRole('button', { name: /We set the launch budget at forty thousand\./ }).waitFor();
    const asked = await cloudRequests();
    for (const [method, rest] of [['GET', '/rag/status'], ['POST', '/rag/chunk'], ['POST', '/rag/embed'], ['POST', '/ask']])
      assert.ok(asked.includes(`${method} /api/v1/meetings/${MEETING}${rest}`), `the cloud was asked ${method} ${rest}`);
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
  });
});
