// A user's day against the real core: a meeting recorded with speech from a
// private PulseAudio daemon and transcribed live by the fake streaming
// service, its notes made from a chosen template by the fake model provider
// and edited, a question asked about it, its action items found, one of them
// due today and so reminded as a notification; a sentence dictated into
// another program's window; then the program quits and starts again on the
// same data: everything is still there, and the start brings the daily
// briefing.
//
// Signed in (the fake account platform and cloud API) with the cloud route
// off: the account is restored at each start, while notes, action items and
// the briefing come from the user's own provider, the way a user who keeps
// their meetings on the device lives with it; questions go to the cloud,
// which answers from the transcript the page pushed there.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import {
  fakeProgram,
  launchBrowser,
  openPage,
  PUBLISHABLE_KEY,
  RESULTS,
  startFake,
  startFakeProvider,
  startSignedIn,
  streamingTurn,
  until,
} from './harness.mjs';
import { startPulse } from './pulse.mjs';

const run = promisify(execFile);
const TEMPLATE = 'Project Sync / Status Update';
// Notes that may come by themselves after the stop, and those of the user's template.
const NOTES = '# Launch budget sync\n\n- The launch budget is forty thousand.\n- Lea sends the budget to finance on Friday.';
const TEMPLATE_NOTES = '# Launch budget sync\n\n- Status: the budget stands at forty thousand.\n- Next: Lea sends it to finance on Friday.';
const ANSWER = 'From the meeting: Good morning. The launch budget is forty thousand.';
const ITEM = 'Send the budget to finance';
const DICTATED = 'Please book the review room for Friday.';

const STREAMING = {
  connections: [
    {
      upgrade: 'accept',
      steps: [
        { after_frames: 5, send: streamingTurn('Good morning. The launch budget is forty thousand.', 'A', 100) },
        { after_frames: 10, send: streamingTurn('Lea sends the budget to finance on Friday.', 'B', 900) },
      ],
    },
  ],
  fallback: { upgrade: 'refuse', status: 401 },
};

// The core's local clock in a zone where it is past the reminders' morning
// hour now, so an item due today is reminded at once, in real time.
const ZONE_OFFSET_HOURS = 12 - new Date().getUTCHours();
const ZONE = `<UTC${ZONE_OFFSET_HOURS >= 0 ? '+' : '-'}${Math.abs(ZONE_OFFSET_HOURS)}>${-ZONE_OFFSET_HOURS}`;
const today = () => new Date(Date.now() + ZONE_OFFSET_HOURS * 3600 * 1000).toISOString().slice(0, 10);

const invoke = (page, cmd, args) => page.evaluate(([c, a]) => window.__VELMARIS_TEST__.invoke(c, a), [cmd, args]);
const shot = (page, step) => page.screenshot({ path: join(RESULTS, `users-day-${step}.png`) });
// A background sync that fails is logged; the day does not depend on it.
const unexpected = (errors) => errors.filter((e) => !/^\[(MeetingSync|SchoolSync)\] .*(pull|push) failed/i.test(e));

describe("a user's day", () => {
  let pulse;
  let streaming;
  let dictation;
  let provider;
  let host;
  let browser;
  let speech;
  let page;
  let errors;
  let meeting;
  let item;

  before(async () => {
    mkdirSync(RESULTS, { recursive: true });
    pulse = await startPulse();
    speech = mkdtempSync(join(tmpdir(), 'velmaris-e2e-speech-'));
    await run('espeak-ng', ['-w', join(speech, 'speech.wav'), 'Good morning. The launch budget is forty thousand.']);
    writeFileSync(join(speech, 'streaming.json'), JSON.stringify(STREAMING));
    writeFileSync(join(speech, 'dictation.json'), JSON.stringify({ fallback: { corrected: DICTATED } }));
    streaming = await startFake('streaming', [join(speech, 'streaming.json')]);
    dictation = await startFake('dictation', [join(speech, 'dictation.json')]);
    provider = await startFakeProvider();
    host = await startSignedIn({
      env: {
        PULSE_SERVER: pulse.server,
        TZ: ZONE,
        VELMARIS_DEPLOY_OPENAI_API_BASE: provider.url,
        VELMARIS_TEST_EMBEDDINGS: 'hashed',
        VELMARIS_TEST_CLOUD_ROUTE: 'off',
        VELMARIS_TEST_X11_INPUT: '1',
      },
      // Live transcription goes to the streaming fake behind the product backend's address.
      seed: { streaming_port: streaming.port },
    });
    browser = await launchBrowser(host);
    ({ page, errors } = await openPage(browser.context));
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    provider?.stop();
    await dictation?.stop();
    await streaming?.stop();
    await pulse?.stop();
    if (speech) rmSync(speech, { recursive: true, force: true });
  });

  /** Runs a step; on failure keeps a screenshot of where it stopped. */
  const step = async (body) => {
    try {
      await body();
    } catch (error) {
      await shot(page, 'failure').catch(() => {});
      throw error;
    }
  };

  test('a meeting recorded, its notes made and asked about, its action item reminded', { timeout: 60000 }, () =>
    step(async () => {
      await page.goto(host.baseUrl);
      await page.locator('[data-sidebar="expanded"]').waitFor();
      // The user's own provider, as the model settings store it.
      await invoke(page, 'api_save_model_config', { provider: 'openai', model: 'gpt-4o', whisperModel: 'large-v3', apiKey: 'sk-e2e' });
      await provider.replyWith(NOTES);

      meeting = await recordMeeting(page, pulse, join(speech, 'speech.wav'));
      await notesFromTemplate(page, provider);
      await askAboutIt(page);
      item = await actionItemDueToday(page, provider, meeting.id);
      assert.deepEqual(unexpected(errors), [], 'no console error');
    }));

  test("a sentence dictated into another program's window", { timeout: 30000 }, async (t) => {
    const program = join(dirname(fakeProgram('dictation')), 'velmaris-test-text-window');
    if (!process.env.DISPLAY || !existsSync(program)) {
      t.skip('no X display or no desktop backend in this build');
      return;
    }
    await step(() => dictateInto(page, program, pulse, dictation, join(speech, 'speech.wav')));
  });

  test('quit and start again: everything is still there, and the daily briefing', { timeout: 40000 }, () =>
    step(async () => {
      assert.ok(item, 'the day before the restart went through');
      // The start-up briefing asks the same provider.
      await provider.replyWith(
        JSON.stringify({
          greeting: 'Good day, Sam. One item is due today.',
          do_now: [{ id: item.id, summary: ITEM, reason: 'Due today' }],
        }),
      );
      await page.close();
      host = await host.restart();
      ({ page, errors } = await openPage(browser.context));
      await page.goto(host.baseUrl);
      await page.locator('[data-sidebar="expanded"]').waitFor();
      await everythingStillThere(page, meeting);
      assert.deepEqual(unexpected(errors), [], 'no console error after the restart');
    }));
});

/**
 * Another program's window has the focus; dictation listens to the
 * microphone, the fake service corrects the words, and the text is typed
 * into that window.
 */
async function dictateInto(page, program, pulse, service, wav) {
  const window = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1' } });
  const texts = [];
  const ready = new Promise((done, fail) => {
    window.once('error', fail);
    window.once('exit', (code) => fail(new Error(`the text window ended (code ${code})`)));
    createInterface({ input: window.stdout }).on('line', (line) => {
      if (line === 'READY') done();
      else if (line.startsWith('TEXT ')) texts.push(line.slice(5));
    });
  });
  try {
    await ready;
    await invoke(page, 'dictation_set_enabled', { enabled: true });
    // The dictation service has its own fake; the page handed the streaming one's address.
    await invoke(page, 'dictation_set_auth', {
      auth: { backend_url: `http://127.0.0.1:${service.port}`, api_key: PUBLISHABLE_KEY, jwt: 'e2e-dictation' },
    });
    await invoke(page, 'dictation_start');
    await until('dictation to listen', async () => (await invoke(page, 'dictation_get_state')).state === 'listening');
    await run('paplay', ['--device=mic_feed', wav], { env: { ...process.env, PULSE_SERVER: pulse.server } });
    await until('audio at the service', () => service.lines.filter((l) => l.event === 'frame').length >= 10);
    await invoke(page, 'dictation_stop');
    await until('the sentence in the window', () => texts.includes(`${DICTATED} `), 15000).catch((error) => {
      throw new Error(`${error.message}; the window saw ${JSON.stringify(texts)}`);
    });
  } finally {
    window.stdin.end();
  }
}

/** Records with speech playing into the microphone; resolves with the saved meeting. */
async function recordMeeting(page, pulse, wav) {
  await page.getByRole('button', { name: 'Take Notes' }).click();
  await page.waitForURL(/\/meeting-details\?id=/, { timeout: 20000 });
  const id = new URL(page.url()).searchParams.get('id');
  // The speaker talks into the microphone while the service transcribes.
  const speaking = run('paplay', ['--device=mic_feed', wav], { env: { ...process.env, PULSE_SERVER: pulse.server } });
  const lines = page.locator('[data-live-line]');
  await lines.nth(1).waitFor({ timeout: 30000 });
  assert.deepEqual(await lines.locator('[data-speaker]').allTextContents(), ['Speaker A', 'Speaker B']);
  assert.match(await lines.nth(1).textContent(), /Lea sends the budget to finance on Friday\./);
  const title = (await page.locator('[data-meeting-recording-panel] h1').textContent()).trim();
  await shot(page, 'recording');

  await speaking;
  await page.locator('[data-recording-controls] button[aria-label="Stop recording"]').click();
  await page.locator('[data-recording-area="idle"]').waitFor({ timeout: 20000 });
  const row = page.locator(`[data-meeting-row="${id}"]`);
  await row.waitFor();
  assert.equal((await row.locator('[data-meeting-title]').textContent()).trim(), title);
  // Once the core has saved it, the meeting page shows the saved transcript.
  await page.getByTestId('transcript-view').getByText('Lea sends the budget to finance on Friday.').waitFor({ timeout: 30000 });
  return { id, title };
}

/**
 * Notes from the user's template: generated if none came by themselves after
 * the stop, regenerated with it if they did; then edited in the editor.
 */
async function notesFromTemplate(page, provider) {
  const editor = page.getByTestId('summary-editor');
  await page.locator('[data-testid="summary-editor"], [data-testid="notes-empty"]').first().waitFor({ timeout: 30000 });
  await provider.replyWith(TEMPLATE_NOTES);
  // The menu shows only while no generation runs.
  await page.getByRole('button', { name: 'Templates' }).click();
  await page.getByRole('menu').getByRole('menuitem', { name: TEMPLATE }).click();
  await editor.getByText('Next: Lea sends it to finance on Friday.').waitFor({ timeout: 30000 });

  await editor.getByText('Status: the budget stands at forty thousand.').click();
  await page.keyboard.press('End');
  await page.keyboard.type(' Approved by Sam.');
  await editor.locator('[data-save-state="saved"]').waitFor({ timeout: 15000 });
  await shot(page, 'notes');
}

/** The meeting is ready for questions in the drawer, and a question gets the cloud's answer. */
async function askAboutIt(page) {
  await page.getByRole('button', { name: 'Ask Velm' }).click();
  const panel = page.getByTestId('ask-panel');
  // The meeting is indexed in the cloud once its notes are made; when that
  // came before its push, the drawer offers to prepare it instead.
  const start = panel.getByRole('button', { name: 'Start Ask Velm' });
  const fieldReady = () => document.querySelector('[aria-label="Message to Velm"]')?.disabled === false;
  await page.waitForFunction(
    () =>
      document.querySelector('[aria-label="Message to Velm"]')?.disabled === false ||
      [...document.querySelectorAll('[data-testid="ask-panel"] button')].some((b) => b.textContent.includes('Start Ask Velm')),
    null,
    { timeout: 20000 },
  );
  if (await start.isVisible()) await start.click();
  const field = panel.getByRole('textbox', { name: 'Message to Velm' });
  await page.waitForFunction(fieldReady, null, { timeout: 20000 });
  await field.fill('What is the launch budget?');
  await field.press('Enter');
  const answer = panel.locator('[data-role="assistant"]').last();
  await answer.getByText(ANSWER).waitFor({ timeout: 30000 });
  // The answer cites the part of the transcript the search found.
  await answer.getByRole('button', { name: /Good morning\. The launch budget is forty thousand\./ }).waitFor();
  await shot(page, 'ask');
  await panel.getByRole('button', { name: 'Close' }).click();
}

/**
 * The transcript is scanned for action items; the one found is given
 * today's date and the core reminds of it as a notification.
 */
async function actionItemDueToday(page, provider, meetingId) {
  await provider.replyWith(JSON.stringify([{ text: ITEM, priority: 'high' }]));
  await page.getByRole('tab', { name: /^Action Items/ }).click();
  await page.getByRole('button', { name: 'Re-scan transcript for action items' }).click();
  // The user keeps what was found.
  const review = page.locator('[data-review-sheet]');
  await review.getByText(ITEM).waitFor({ timeout: 30000 });
  await shot(page, 'action-items-found');
  await review.getByRole('button', { name: 'Keep 1 Item' }).click();
  await page.locator('[data-sonner-toast]', { hasText: '1 action item saved' }).waitFor();
  await review.waitFor({ state: 'detached' });
  // The extraction after the notes may have run too; the item is there either way.
  const items = page.getByTestId('meeting-action-items');
  await items.getByText(ITEM).first().waitFor();

  const [item] = await invoke(page, 'action_items_get_by_meeting', { meetingId });
  assert.equal(item.text, ITEM);
  await invoke(page, 'action_items_set_due_date', { itemId: item.id, dueDate: today() });
  await page.locator('[data-unread-badge]').waitFor({ timeout: 15000 });
  await page.locator('[data-notification-bell]').click();
  await page
    .locator('[data-notification-panel] [data-notification]', { hasText: `"${ITEM}" is due today` })
    .waitFor({ timeout: 15000 });
  await shot(page, 'reminder');
  await page.keyboard.press('Escape');
  return item;
}

/** After the restart: the meeting, its edited notes, its item, the reminder, and the briefing. */
async function everythingStillThere(page, meeting) {
  // The notes named the meeting after their heading.
  const row = page.locator(`[data-meeting-row="${meeting.id}"]`);
  await row.locator('[data-meeting-title]', { hasText: 'Launch budget sync' }).waitFor();
  await row.click();
  await page.waitForURL(new RegExp(`/meeting-details\\?id=${meeting.id}`));
  await page.getByTestId('summary-editor').getByText('Status: the budget stands at forty thousand. Approved by Sam.').waitFor({ timeout: 20000 });
  await page.getByRole('tab', { name: /^Action Items/ }).click();
  await page.getByTestId('meeting-action-items').getByText(ITEM).first().waitFor();
  await shot(page, 'after-restart-meeting');

  await page.goto(`${page.url().split('/meeting-details')[0]}/notifications`);
  const list = page.locator('[data-page="notifications"]');
  await list.locator('[data-notification]', { hasText: `"${ITEM}" is due today` }).waitFor();
  const briefing = list.locator('[data-notification]', { hasText: 'Daily Briefing' });
  await briefing.waitFor({ timeout: 30000 });
  await shot(page, 'after-restart-notifications');
  await briefing.click();
  await page.waitForURL(/\/action-items/);
  const card = page.locator('[data-briefing-card]');
  await card.locator('[data-greeting]', { hasText: 'Good day, Sam. One item is due today.' }).waitFor({ timeout: 15000 });
  await shot(page, 'briefing');
}
