// Starts the test host and a headless Chromium (Debian's, never a downloaded
// one) for the browser tests, and collects what the page logs as errors.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const DIST = resolve(here, '..', 'dist');
export const RESULTS = resolve(here, '..', 'test-results');

const READY = 'VELMARIS_TEST_HOST_READY ';
const READY_TIMEOUT_MS = 30000;
const STOP_TIMEOUT_MS = 5000;

/** Starts the test host on a fresh data folder (with extra environment, e.g. fake services); resolves once it prints its ready line. */
export function startTestHost({ env = {} } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'velmaris-e2e-root-'));
  const host = spawn(process.env.VELMARIS_TEST_HOST, ['--page', DIST, '--root', root], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, ...env },
  });
  const exited = new Promise((done) => host.once('exit', done));
  const ready = new Promise((resolveReady, reject) => {
    const timer = setTimeout(() => reject(new Error('the test host did not get ready in time')), READY_TIMEOUT_MS);
    host.once('error', reject);
    host.once('exit', (code) => reject(new Error(`the test host ended before it was ready (code ${code})`)));
    createInterface({ input: host.stdout }).on('line', (line) => {
      if (!line.startsWith(READY)) return;
      clearTimeout(timer);
      resolveReady(line.slice(READY.length).trim());
    });
  });
  const stop = async () => {
    if (host.exitCode === null && host.signalCode === null) {
      host.kill('SIGTERM');
      const timer = setTimeout(() => host.kill('SIGKILL'), STOP_TIMEOUT_MS);
      await exited;
      clearTimeout(timer);
    }
    rmSync(root, { recursive: true, force: true });
  };
  return ready.then(
    (baseUrl) => ({ baseUrl: baseUrl.endsWith('/') ? baseUrl : `${baseUrl}/`, stop }),
    async (error) => {
      await stop();
      throw error;
    },
  );
}

const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** A browser context of its own profile folder, at the main window's size. */
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'velmaris-e2e-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1300, height: 840 },
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** A new page whose console errors and uncaught exceptions are collected. */
export async function openPage(context) {
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  return { page, errors };
}

/** Makes the core emit an event to every window through its real event bus. */
export async function emitFromCore(baseUrl, token, event, payload) {
  const response = await fetch(`${baseUrl}__velmaris/emit?token=${encodeURIComponent(token)}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ event, payload }),
  });
  if (!response.ok) throw new Error(`emit answered ${response.status}`);
}
