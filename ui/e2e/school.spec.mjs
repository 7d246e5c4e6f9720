// A timetable screenshot dropped on the school page goes through the real
// schedule import to the fake generative-language service, and the classes
// it finds show in the week view; a class made by hand with a school and
// course the catalogue lacks adds them to it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, RESULTS, startSignedIn } from './harness.mjs';

/** The fake service program next to the test host; resolves with its base address. */
function startFakeGenerativeLanguage() {
  const program = join(dirname(process.env.VELMARIS_TEST_HOST), 'tests', 'velmaris-fake-generative-language');
  const child = spawn(program, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const base = new Promise((resolve, reject) => {
    child.once('error', reject);
    createInterface({ input: child.stdout }).once('line', (line) => resolve(line.trim()));
  });
  return base.then((url) => ({ url, stop: () => child.kill('SIGTERM') }));
}

describe('the school page against the test host', () => {
  let fake;
  let host;
  let browser;

  before(async () => {
    fake = await startFakeGenerativeLanguage();
    process.env.VELMARIS_DEPLOY_GENERATIVE_LANGUAGE_BASE = fake.url;
    process.env.VELMARIS_DEPLOY_GOOGLE_FALLBACK_KEY = 'installation-key';
    host = await startSignedIn();
    browser = await launchBrowser(host);
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    fake?.stop();
    delete process.env.VELMARIS_DEPLOY_GENERATIVE_LANGUAGE_BASE;
    delete process.env.VELMARIS_DEPLOY_GOOGLE_FALLBACK_KEY;
  });

  test('a dropped schedule image becomes classes in the week view', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.addInitScript(() => {
      localStorage.setItem('velmaris.appMode', 'school');
      localStorage.setItem('velmaris.school.onboardingState', 'completed');
    });
    await page.goto(`${host.baseUrl}school-mode`);
    await page.getByRole('button', { name: 'Import from image' }).click();

    // A file dropped from the desktop often comes without a type: its extension decides.
    const dropped = await page.evaluateHandle(() => {
      const transfer = new DataTransfer();
      const onePixel = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
      const png = Uint8Array.from(atob(onePixel), (c) => c.charCodeAt(0));
      transfer.items.add(new File([png], 'timetable.PNG', { type: '' }));
      return transfer;
    });
    await page.dispatchEvent('[data-drop-zone]', 'drop', { dataTransfer: dropped });
    await page.locator('[data-drop-zone] img').waitFor({ state: 'attached' });
    await page.getByRole('button', { name: 'Extract classes' }).click();

    await page.getByText('2 classes found').waitFor();
    await page.getByRole('button', { name: 'Create 2 classes' }).click();
    await page.locator('[data-import-dialog]').waitFor({ state: 'detached' });
    await page.locator('[data-class="Organic Chemistry I"]').waitFor();

    await page.getByRole('button', { name: 'Open week view' }).click();
    await page.locator('[data-week-view]').waitFor();
    // The term starts today, so the next week holds both weekly times.
    await page.getByRole('button', { name: 'Next week' }).click();
    const chemistry = page.locator('[data-occurrence="Organic Chemistry I"]');
    const calculus = page.locator('[data-occurrence="Calculus II"]');
    await chemistry.waitFor();
    await calculus.waitFor();
    assert.match(await chemistry.textContent(), /09:00–10:15/);
    assert.match(await calculus.getAttribute('title'), /Calculus II — 13:30–14:45 · Room 4/);

    const stored = await page.evaluate(() => window.__VELMARIS_TEST__.invoke('api_school_list_classes'));
    assert.deepEqual(stored.map((c) => c.name).sort(), ['Calculus II', 'Organic Chemistry I']);

    mkdirSync(RESULTS, { recursive: true });
    await page.screenshot({ path: join(RESULTS, 'school-week-view.png') });
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
  });

  test('a class made with a new school and course lands in the catalogue', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(`${host.baseUrl}school-mode`);
    await page.getByRole('button', { name: 'New class' }).click();
    const dialog = page.locator('[data-class-dialog]');
    await dialog.getByRole('textbox', { name: 'Class name' }).fill('Latin Prose');
    await dialog.getByRole('textbox', { name: 'Instructor (e.g. Prof. Kim)' }).fill('Dr. Reyes');
    const course = dialog.getByRole('textbox', { name: 'Course (e.g. Chemistry 101)' });
    assert.equal(await course.isDisabled(), true, 'no course before a school');
    await dialog.getByRole('textbox', { name: 'School (e.g. Cambridge)' }).fill('Balliol College');
    await course.fill(' Latin 201 ');
    await dialog.getByRole('button', { name: 'Create class' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.locator('[data-class="Latin Prose"]').waitFor();

    const invoke = (cmd, args) => page.evaluate(([c, a]) => window.__VELMARIS_TEST__.invoke(c, a), [cmd, args]);
    const [school] = await invoke('api_school_list_schools', { query: 'balliol', limit: 5 });
    assert.equal(school?.name, 'Balliol College');
    const courses = await invoke('api_school_list_courses', { schoolId: school.id, query: null, limit: 5 });
    const instructors = await invoke('api_school_list_instructors', { schoolId: school.id, query: null, limit: 5 });
    const stored = (await invoke('api_school_list_classes')).find((c) => c.name === 'Latin Prose');
    assert.deepEqual(
      { school: stored.school_id, course: stored.course_id, instructor: stored.instructor_id },
      { school: school.id, course: courses[0]?.id, instructor: instructors[0]?.id },
    );
    assert.equal(courses[0].title, 'Latin 201');
    assert.equal(instructors[0].name, 'Dr. Reyes');
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
  });
});
