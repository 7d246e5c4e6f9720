// Runs the browser tests against the test host named by VELMARIS_TEST_HOST;
// without it there is nothing to test against, so the run is skipped.
import { spawn } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

if (!process.env.VELMARIS_TEST_HOST) {
  console.log('e2e: VELMARIS_TEST_HOST is not set; skipping the browser tests.');
  process.exit(0);
}
if (!existsSync(join(here, '..', 'dist', 'index.html'))) {
  console.error('e2e: ui/dist/index.html is missing; run "npm run build" first.');
  process.exit(1);
}

const specs = readdirSync(here)
  .filter((name) => name.endsWith('.spec.mjs'))
  .map((name) => join(here, name));
const child = spawn(process.execPath, ['--test', '--test-concurrency=1', ...specs], { stdio: 'inherit' });
child.on('exit', (code, signal) => process.exit(signal ? 1 : (code ?? 1)));
