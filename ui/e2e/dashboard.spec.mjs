// The dashboard against the real core and the fake dashboard proxy: the
// statistics, the release notes and an issue whose body carries markup,
// which is shown as text and never run.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, RESULTS, startSignedIn } from './harness.mjs';

function startFakeProxy() {
  const program = resolve(dirname(process.env.VELMARIS_TEST_HOST), 'tests', 'velmaris-fake-dashboard-proxy');
  const child = spawn(program, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((done, fail) => {
    child.once('error', fail);
    createInterface({ input: child.stdout }).once('line', (line) =>
      done({ url: line.trim(), stop: () => child.kill('SIGTERM') }),
    );
  });
}

describe('the dashboard', () => {
  let host;
  let browser;
  let proxy;

  before(async () => {
    proxy = await startFakeProxy();
    process.env.VELMARIS_PROXY_URL = proxy.url;
    host = await startSignedIn();
    browser = await launchBrowser(host);
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    proxy?.stop();
  });

  test('shows statistics and the update feed, with outside markup inert', async () => {
    const { page, errors } = await openPage(browser.context);
    await page.goto(host.baseUrl);
    await page.locator('[data-page="dashboard"]').waitFor();
    await page.locator('[data-stat="dashboard.stats.totalMeetings"]', { hasText: '0' }).waitFor();
    const news = page.getByTestId('whats-new');
    await news.getByText('Faster start').waitFor();
    assert.equal(await news.locator('details').count(), 0, 'raw markup of the notes is shown as text');

    await page.getByTestId('known-issues').getByRole('button', { name: 'Echo with some headsets' }).click();
    const body = page.getByRole('dialog').getByTestId('detail-body');
    await body.getByText(/Use the mic of the headset/).waitFor();
    assert.equal(await body.locator('script').count(), 0);
    assert.match(await body.textContent(), /<script>alert\(1\)<\/script>/);

    mkdirSync(RESULTS, { recursive: true });
    await page.screenshot({ path: join(RESULTS, 'dashboard-1300x840.png') });
    assert.deepEqual(errors, [], 'no console error');
    await page.close();
  });
});
