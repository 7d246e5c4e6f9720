// The settings page in headless Chromium against the real core: the interface
// language, a provider key that ends up only sealed in the database, the
// template manager, the question-answering prompt and the recordings folder.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, RESULTS, startSignedIn } from './harness.mjs';
import de from '../src/i18n/catalogues/de.json' with { type: 'json' };
import en from '../src/i18n/catalogues/en.json' with { type: 'json' };

const invoke = (page, cmd, args = {}) => page.evaluate(([c, a]) => window.__VELMARIS_TEST__.invoke(c, a), [cmd, args]);

function filesUnder(folder) {
  const found = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    const info = statSync(path, { throwIfNoEntry: false });
    if (!info) continue;
    if (info.isDirectory()) found.push(...filesUnder(path));
    else if (info.isFile()) found.push(path);
  }
  return found;
}

const RAW_KEY = /\b(settings|analyticsData|analytics|common|dictionarySettings|recording|account|systemPrompts)\.[A-Za-z_]+(\.[A-Za-z_0-9]+)*\b/;

describe('the settings page against the test host', () => {
  let host;
  let browser;

  before(async () => {
    // Signed in as a developer, who also sees the AI Assistant tab.
    host = await startSignedIn({ user: { role_id: 2 } });
    browser = await launchBrowser(host);
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
  });

  test('changing the interface language changes every visible text', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(`${host.baseUrl}settings`);
    await page.getByRole('heading', { name: en['settings.general.languageTitle'] }).waitFor();
    const before = await page.locator('[data-page="settings"]').innerText();
    const shownKeys = Object.keys(en).filter((key) => key.startsWith('settings.') && en[key].length > 3 && en[key] !== de[key] && before.includes(en[key]));
    assert.ok(shownKeys.length > 20, `the General tab shows its texts (${shownKeys.length})`);

    await page.getByRole('button', { name: en['settings.general.changeLanguage'] }).click();
    await page.getByRole('option', { name: 'Deutsch' }).click();
    await page.getByRole('heading', { name: de['settings.general.languageTitle'] }).waitFor();
    const after = await page.locator('[data-page="settings"]').innerText();
    assert.equal(RAW_KEY.exec(after), null, 'no catalogue key is shown raw');
    const stillEnglish = shownKeys.filter((key) => after.includes(en[key]) && !after.includes(de[key]));
    assert.deepEqual(stillEnglish, [], 'every text the tab showed is in German now');
    assert.equal(await invoke(page, 'get_language_preference'), 'de', 'the core stored the choice');

    mkdirSync(RESULTS, { recursive: true });
    await page.screenshot({ path: join(RESULTS, 'settings-general-de.png'), fullPage: true });
    assert.deepEqual(errors, []);
    // Back to English for the tests below.
    await page.getByRole('button', { name: de['settings.general.changeLanguage'] }).click();
    await page.getByRole('option', { name: 'English' }).click();
    await page.getByRole('heading', { name: en['settings.general.languageTitle'] }).waitFor();
    await page.close();
  });

  test('a saved provider key is only sealed in the database', async () => {
    const { page, errors } = await openPage(browser.context);
    const messages = [];
    page.on('console', (message) => messages.push(message.text()));
    await page.goto(host.baseUrl);
    await page.locator('[data-page="dashboard"]').waitFor();

    await page.goto(`${host.baseUrl}settings?tab=summaryModels`);
    await page.getByRole('button', { name: 'Advanced Settings' }).click();
    const key = `sk-e2e${randomBytes(24).toString('hex')}`;
    const openai = page.locator('[data-provider="openai"]');
    await openai.getByLabel('OpenAI API key').fill(key);
    await openai.getByRole('button', { name: 'Save' }).click();
    await page.locator('[data-sonner-toast]', { hasText: 'OpenAI API key saved' }).waitFor();
    await openai.getByRole('button', { name: 'Use This Model' }).click();
    await page.locator('[data-sonner-toast]', { hasText: 'Active model set to OpenAI - gpt-4o' }).waitFor();
    await page.locator('[data-provider-card="openai"]').waitFor();

    assert.equal(await invoke(page, 'api_get_api_key', { provider: 'openai' }), key, 'the core reads it back');
    const config = await invoke(page, 'api_get_model_config');
    assert.equal(config.provider, 'openai');

    await page.close();
    const files = filesUnder(host.root);
    assert.ok(files.some((path) => path.endsWith('.json')), 'the page has store files');
    assert.ok(files.some((path) => /\.(db|sqlite)$/.test(path)), 'the database is on disk');
    const holding = files.filter((path) => readFileSync(path).includes(key));
    assert.deepEqual(holding, [], 'no file holds the key in the clear');
    assert.deepEqual(messages.filter((text) => text.includes(key)), [], 'the page never logged it');
    assert.deepEqual(errors, []);
  });

  test('a template is created, reordered by dragging and deleted', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(`${host.baseUrl}settings?tab=templates`);
    await page.getByRole('button', { name: 'New Template' }).first().click();
    const manager = page.locator('[data-template-manager]');
    await manager.getByLabel('Template name').fill('E2E Retro');
    await manager.getByLabel('When to use this template...').fill('Sprint retrospectives');
    for (const [title, instruction] of [
      ['Went well', 'List what went well'],
      ['To improve', 'List what to improve'],
    ]) {
      await manager.getByRole('button', { name: /Add (First )?Section/ }).click();
      await manager.getByLabel('Section title').last().fill(title);
      await manager.getByLabel('Instructions for Velm AI...').last().fill(instruction);
    }
    // Drag the first section below the second with the pointer.
    const handle = manager.locator('[data-section="Went well"]').getByRole('button', { name: 'Drag to reorder' });
    const target = manager.locator('[data-section="To improve"]');
    const from = await handle.boundingBox();
    const to = await target.boundingBox();
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + from.width / 2, from.y + 20, { steps: 4 });
    await page.mouse.move(from.x + from.width / 2, to.y + to.height - 5, { steps: 10 });
    await page.mouse.up();
    await page.waitForFunction(
      () => [...document.querySelectorAll('[data-template-manager] [data-section]')].map((n) => n.getAttribute('data-section')).join('|') === 'To improve|Went well',
    );

    // The drag sensor swallows clicks for a short while after a drop; a page
    // timer set now fires after its own.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    await manager.getByRole('button', { name: 'Save Template' }).click();
    await page.locator('[data-sonner-toast]', { hasText: 'Template "E2E Retro" created successfully!' }).waitFor();
    const listed = await invoke(page, 'template_list_all');
    const created = listed.find((entry) => entry.name === 'E2E Retro');
    assert.ok(created, 'the core lists it');
    const body = await invoke(page, 'template_get', { templateId: created.id });
    assert.deepEqual(body.sections.map((s) => s.title), ['To improve', 'Went well'], 'stored in the new order');

    await manager.getByRole('button', { name: 'Delete Template' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete Template' }).click();
    await page.locator('[data-sonner-toast]', { hasText: 'Template "E2E Retro" deleted' }).waitFor();
    const after = await invoke(page, 'template_list_all');
    assert.equal(after.some((entry) => entry.id === created.id), false, 'gone from the core');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the question-answering prompt is saved to the cloud, kept across a reload and reset', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(`${host.baseUrl}settings?tab=prompts`);
    const field = page.getByRole('textbox', { name: en['settings.prompts.label'] });
    await page.waitForFunction(() => document.querySelector('textarea')?.value.startsWith('You are a helpful assistant'));
    const builtin = await field.inputValue();

    const mine = 'Answer in two sentences, from the notes only.';
    await field.fill(mine);
    await page.getByText(en['settings.prompts.unsaved']).waitFor();
    await page.getByRole('button', { name: en['settings.prompts.save'] }).click();
    await page.locator('[data-sonner-toast]', { hasText: en['settings.prompts.saved'] }).waitFor();
    assert.notEqual(await invoke(page, 'rag_get_system_prompt'), mine, 'the cloud keeps it, not the core');
    await page.reload();
    await page.waitForFunction((text) => document.querySelector('textarea')?.value === text, mine);

    await page.getByRole('button', { name: en['settings.prompts.reset'] }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: en['settings.prompts.reset'] }).click();
    await page.locator('[data-sonner-toast]', { hasText: en['settings.prompts.resetDone'] }).waitFor();
    assert.equal(await field.inputValue(), builtin);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the recordings folder set through the core is the one the tab shows', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(`${host.baseUrl}settings?tab=recording`);
    await page.locator('[data-save-folder]').waitFor();
    const folder = join(host.root, 'home', 'Elsewhere');
    mkdirSync(folder, { recursive: true });
    const preferences = await invoke(page, 'get_recording_preferences');
    await invoke(page, 'set_recording_preferences', { preferences: { ...preferences, save_folder: folder } });
    assert.equal((await invoke(page, 'get_recording_preferences')).save_folder, folder);
    await page.reload();
    await page.locator('[data-save-folder]', { hasText: folder }).waitFor();
    assert.deepEqual(errors, []);
    await page.close();
  });
});
