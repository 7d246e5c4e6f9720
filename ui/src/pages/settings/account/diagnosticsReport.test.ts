import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { installFakeCore } from '../../../test/fakeCore';
import { CHECKS, diskSpaceResult, initialState, runCheck, type CheckEnvironment } from './checks';
import { diagnosticsReport, type CheckState } from './diagnosticsReport';

const golden = readFileSync(join(__dirname, 'diagnosticsReport.golden.txt'), 'utf8');

const check = (id: string, status: CheckState['status'], detail = ''): CheckState => {
  const definition = CHECKS.find((c) => c.id === id)!;
  return { ...initialState(definition), status, detail };
};

describe('diagnostics report', () => {
  it('matches the golden text', () => {
    const text = diagnosticsReport({
      version: '1.5.19',
      checks: [
        check('microphone', 'pass', 'Studio Mic'),
        check('audio-permission', 'fail', 'Permission not granted'),
        check('recording-state', 'warn', 'Recording in progress'),
        check('interrupted-sessions', 'running'),
        check('disk-space', 'warn', '4.9 GB free — click Free Space to manage recordings'),
        check('api-ai', 'pending'),
      ],
      lastRecordingError: { message: 'Microphone disappeared mid-recording', at: '2026-03-01T10:00:00.000Z' },
      logs: { text: 'INFO start\nWARN late buffer' },
    });
    expect(text + '\n').toBe(golden);
  });

  it('without a version, an error or a log, says so', () => {
    const text = diagnosticsReport({ checks: [], logs: { error: 'No such file' } });
    expect(text.split('\n')).toEqual([
      'Velmaris System Diagnostics',
      '',
      '=== LOCAL SERVICES ===',
      '',
      '=== CLOUD SERVICES ===',
      '',
      'Result: 0/0 checks passed',
      '',
      '=== RECENT LOGS ===',
      '(could not read log file: No such file)',
    ]);
  });
});

describe('checks', () => {
  it.each([
    [0.5, 'fail', '0.5 GB free — click Free Space to manage recordings'],
    [4.9, 'warn', '4.9 GB free — click Free Space to manage recordings'],
    [5, 'pass', '5.0 GB free'],
  ])('%s GB free', (gb, status, detail) => {
    expect(diskSpaceResult(gb * 1024 ** 3)).toEqual({ status, detail });
  });

  const env: CheckEnvironment = {
    signedIn: false,
    online: () => true,
    probeCloud: async () => ({ ok: false, error: 'down' }),
    cloudApiUrl: 'http://127.0.0.1:1',
    accountServiceUrl: 'http://127.0.0.1:2',
    aiServiceUrl: 'http://127.0.0.1:3',
    toast: () => {},
  };
  const byId = (id: string) => CHECKS.find((c) => c.id === id)!;

  it.each([
    ['microphone', { get_audio_devices: () => [{ name: 'Speakers', device_type: 'Output' }] }, 'fail', 'No input devices'],
    ['microphone', { get_audio_devices: () => [{ name: 'Mic A', device_type: 'Input' }, { name: 'Mic B', device_type: 'Input' }] }, 'pass', 'Mic A'],
    ['recording-state', { get_recording_state: () => ({ is_recording: false, meeting_id: 'm1' }) }, 'fail', 'Stale session detected — click Reset'],
    ['recording-state', { get_recording_state: () => { throw new Error('x'); } }, 'warn', 'Could not check state'],
    [
      'interrupted-sessions',
      { repair_recording_blockers: () => ({ orphan_meetings: [{ id: 'a' }, { id: 'b' }], capture_active_before: true, is_recording_before: false, cleared_count: 0 }) },
      'fail',
      '2 interrupted recordings, stale audio state may block new recordings — click Repair',
    ],
    [
      'interrupted-sessions',
      { repair_recording_blockers: () => ({ orphan_meetings: [{ id: 'a' }], capture_active_before: false, is_recording_before: false, cleared_count: 0 }) },
      'fail',
      '1 interrupted recording may block new recordings — click Repair',
    ],
    ['transcription-route', { get_language_preference: () => { throw new Error('no'); } }, 'pass', 'CLOUD (ok) — auth:NO · online:yes · cloud:DOWN · lang:en'],
    ['local-database', { get_database_directory: () => '/home/u/.local/share/velmaris/' }, 'pass', 'velmaris'],
    ['velm-backend-db', { check_api_health: () => ({ ok: false, error: 'HTTP 503 Service Unavailable' }) }, 'fail', 'Database unhealthy — click Retry'],
    ['api-auth', { check_api_health: () => ({ ok: true, version: '2.1' }) }, 'pass', 'v2.1'],
    ['api-ai', { check_api_health: () => ({ ok: false }) }, 'fail', 'Unreachable — click Retry'],
    ['disk-space', {}, 'fail', 'Command get_available_disk_space not found'],
  ] as const)('%s with %o', async (id, commands, status, detail) => {
    const core = installFakeCore();
    for (const [name, body] of Object.entries(commands)) core.handle(name, body as () => unknown);
    expect(await runCheck(byId(id), env)).toEqual({ status, detail });
  });
});
