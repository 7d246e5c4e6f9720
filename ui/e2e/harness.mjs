// Starts the test host and a headless Chromium (Debian's, never a downloaded
// one) for the browser tests, and collects what the page logs as errors.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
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

/**
 * Starts the test host on a fresh data folder; resolves once it prints its
 * ready line. `env` is added to its environment; `prepare(root)` runs before
 * it starts (to place files in its folders). `restart()` ends the host the
 * way a quit does and starts a new one on the same folder; it resolves with
 * the new host (its own base address, stop and restart).
 */
export function startTestHost({ env = {}, prepare, root: given } = {}) {
  const root = given ?? mkdtempSync(join(tmpdir(), 'velmaris-e2e-root-'));
  if (!given) prepare?.(root);
  const host = spawn(process.env.VELMARIS_TEST_HOST, ['--page', DIST, '--root', root], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, ...env },
    // Folders the core falls back to (recordings without a music or documents folder) stay under the root.
    cwd: root,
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
  const end = async () => {
    if (host.exitCode === null && host.signalCode === null) {
      host.kill('SIGTERM');
      const timer = setTimeout(() => host.kill('SIGKILL'), STOP_TIMEOUT_MS);
      await exited;
      clearTimeout(timer);
    }
  };
  const stop = async () => {
    await end();
    rmSync(root, { recursive: true, force: true });
  };
  const restart = async () => {
    await end();
    return startTestHost({ env, root });
  };
  return ready.then(
    (baseUrl) => ({ baseUrl: baseUrl.endsWith('/') ? baseUrl : `${baseUrl}/`, root, stop, restart }),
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

/**
 * A browser context of its own profile folder, at the main window's size.
 * Given a signed-in host (startSignedIn), its pages get the host's deployment
 * values before they start, the way the program hands them to its page.
 */
export async function launchBrowser(host) {
  const profile = mkdtempSync(join(tmpdir(), 'velmaris-e2e-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1300, height: 840 },
  });
  if (host?.deployment) {
    await context.addInitScript((given) => {
      window.__VELMARIS_DEPLOYMENT__ = given;
    }, host.deployment);
  }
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

/** A fake service program of the build (build/tests/velmaris-fake-<name>). */
export function fakeProgram(name) {
  const dir = process.env.VELMARIS_FAKES_DIR ?? join(dirname(process.env.VELMARIS_TEST_HOST), 'tests');
  return join(dir, `velmaris-fake-${name}`);
}

/**
 * Starts a fake service program; resolves with its port (from its first
 * line, {"port":N}) and the JSON lines it prints afterwards. It ends when its
 * standard input closes.
 */
export function startFake(name, args = []) {
  const child = spawn(fakeProgram(name), args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  const exited = new Promise((done) => child.once('exit', done));
  const ready = new Promise((resolveReady, reject) => {
    const timer = setTimeout(() => reject(new Error(`the fake ${name} did not start in time`)), READY_TIMEOUT_MS);
    child.once('error', reject);
    createInterface({ input: child.stdout }).on('line', (line) => {
      const value = JSON.parse(line);
      if ('port' in value && lines.length === 0 && !child.port) {
        child.port = value.port;
        clearTimeout(timer);
        resolveReady(value.port);
      } else {
        lines.push(value);
      }
    });
  });
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS);
      await exited;
      clearTimeout(timer);
    }
  };
  return ready.then(
    (port) => ({ port, lines, stop }),
    async (error) => {
      await stop();
      throw error;
    },
  );
}

/**
 * Starts a fake program that prints plain lines (velmaris-fake-cloud-api
 * prints its base address); resolves with its first `count` lines.
 */
export function startLineFake(name, args, count) {
  const child = spawn(fakeProgram(name), args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const printed = [];
  return new Promise((resolveReady, reject) => {
    const timer = setTimeout(() => reject(new Error(`the fake ${name} did not start in time`)), READY_TIMEOUT_MS);
    child.once('error', reject);
    createInterface({ input: child.stdout }).on('line', (line) => {
      printed.push(line.trim());
      if (printed.length !== count) return;
      clearTimeout(timer);
      resolveReady({ lines: printed, stop: () => child.kill('SIGTERM') });
    });
  });
}

export const PUBLISHABLE_KEY = 'pk_test_51c7a08e2b94f6d3c0e7a518';
export const SIGNED_IN_USER = { email: 'sam@example.test', password: 'Signed-In-7', id: '41', unique_id: 'u-41', name: 'Sam' };
const STORE_DIR = ['data', 'app.velmaris.desktop'];

/**
 * The test host with a user signed in as after an earlier session: the fake
 * account platform and cloud API run (velmaris-fake-cloud-api --platform),
 * the user signed in there once, and the grant sits in auth.json, so the page
 * restores the session at start. `user` adds to the account (role_id 2: a
 * developer), `seed` to the fake's seed, `deployment` replaces the page's
 * addresses. Pass the answer to launchBrowser.
 */
export async function startSignedIn({ env = {}, prepare, user = {}, seed = {}, deployment = {} } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'velmaris-e2e-account-'));
  const account = { ...SIGNED_IN_USER, ...user };
  writeFileSync(join(folder, 'seed.json'), JSON.stringify({ api_key: PUBLISHABLE_KEY, users: [account], ...seed }));
  const cloud = await startLineFake('cloud-api', ['--platform', join(folder, 'seed.json')], 1);
  const [cloudBase] = cloud.lines;
  const stopCloud = () => {
    cloud.stop();
    rmSync(folder, { recursive: true, force: true });
  };
  let grant;
  try {
    const response = await fetch(`${cloudBase}/auth/sign_in`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-api-key': PUBLISHABLE_KEY },
      body: JSON.stringify({ email: account.email, password: account.password }),
    });
    if (!response.ok) throw new Error(`the fake platform refused the sign-in (${response.status})`);
    grant = await response.json();
  } catch (error) {
    stopCloud();
    throw error;
  }
  const attributes = grant.data.attributes;
  const session = {
    accessToken: grant.meta.auth.access_token,
    refreshToken: grant.meta.auth.refresh_token,
    expiresAt: Date.now() + grant.meta.auth.expires_in * 1000,
    user: {
      id: String(attributes.id),
      uniqueId: attributes.unique_id,
      email: attributes.email,
      name: attributes.name,
      roleId: attributes.role_id,
      confirmedAt: attributes.confirmed_at,
      status: 'active',
      provider: 'email',
      uid: attributes.email,
    },
  };
  let host;
  try {
    host = await startTestHost({
      env: {
        VELMARIS_DEPLOY_CLOUD_API_BASE: cloudBase,
        ...env,
        VELMARIS_DEPLOY_EXTRA_CONNECT_SOURCES: `${cloudBase} ${env.VELMARIS_DEPLOY_EXTRA_CONNECT_SOURCES ?? ''}`.trim(),
      },
      prepare: (root) => {
        const dir = join(root, ...STORE_DIR);
        mkdirSync(dir, { recursive: true });
        writeFileSync(join(dir, 'auth.json'), JSON.stringify(session));
        prepare?.(root);
      },
    });
  } catch (error) {
    stopCloud();
    throw error;
  }
  const signedIn = (started) => ({
    ...started,
    cloudBase,
    deployment: {
      backendUrl: cloudBase,
      authUrl: cloudBase,
      aiUrl: `${cloudBase}/ai`,
      publishableKey: PUBLISHABLE_KEY,
      crashDsn: '',
      ...deployment,
    },
    stop: async () => {
      await started.stop();
      stopCloud();
    },
    // The account platform and cloud API keep running across the restart.
    restart: async () => signedIn(await started.restart()),
  });
  return signedIn(host);
}

/**
 * The fake model provider (velmaris-fake-llm-providers); resolves with its
 * base address, `replyWith(text)` setting the text of every later answer,
 * and `stop`.
 */
export function startFakeProvider() {
  const child = spawn(fakeProgram('llm-providers'), [], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((done, fail) => {
    child.once('error', fail);
    createInterface({ input: child.stdout }).once('line', (line) => {
      const url = line.trim().replace(/\/$/, '');
      done({
        url,
        replyWith: async (text) => {
          const response = await fetch(`${url}/fake/reply-text`, { method: 'POST', body: text });
          if (!response.ok) throw new Error(`the fake provider answered ${response.status}`);
        },
        stop: () => child.kill('SIGTERM'),
      });
    });
  });
}

/** One finished, formatted turn of the streaming service, as its fake's script sends it. */
export const streamingTurn = (transcript, speaker, start) =>
  JSON.stringify({
    type: 'Turn',
    transcript,
    end_of_turn: true,
    turn_is_formatted: true,
    words: [{ start, end: start + 400, text: 'w' }],
    speaker_label: speaker,
  });

/** Resolves once `check()` (sync or async) holds; polls every 100 ms. */
export async function until(what, check, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}
