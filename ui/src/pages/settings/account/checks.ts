// The diagnostics checks: what each one asks the core or the cloud, how the
// answer becomes pass, warn or fail, and the fix it offers.
import { errorText, invoke, invokeWithTimeout } from '../../../lib/bridge';
import { getLastRecordingError } from '../../../lib/storage/localKeys';
import type { CheckResult, CheckSection, CheckState } from './diagnosticsReport';

export interface HealthAnswer {
  ok: boolean;
  version?: string | null;
  error?: string | null;
}

/** What the checks need from outside the core's commands. */
export interface CheckEnvironment {
  signedIn: boolean;
  online: () => boolean;
  /** The cloud health probe, asked afresh. */
  probeCloud: () => Promise<HealthAnswer>;
  cloudApiUrl: string;
  accountServiceUrl: string;
  aiServiceUrl: string;
  toast: (text: string) => void;
}

export interface CheckDefinition {
  id: string;
  name: string;
  group: string;
  section: CheckSection;
  fixLabel?: string;
  run: (env: CheckEnvironment) => Promise<CheckResult>;
  fix?: (env: CheckEnvironment) => Promise<unknown>;
}

const pass = (detail: string): CheckResult => ({ status: 'pass', detail });
const warn = (detail: string): CheckResult => ({ status: 'warn', detail });
const fail = (detail: string): CheckResult => ({ status: 'fail', detail });
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

interface AudioDevice {
  name: string;
  device_type: string;
}

interface RepairReport {
  orphan_meetings: { id: string; title?: string | null }[];
  capture_active_before: boolean;
  is_recording_before: boolean;
  cleared_count: number;
}

const health = (url: string) => invoke<HealthAnswer>('check_api_health', { url });

function healthResult(answer: HealthAnswer): CheckResult {
  if (answer.ok) return pass(answer.version ? `v${answer.version}` : 'OK');
  return fail(`${answer.error || 'Unreachable'} — click Retry`);
}

async function microphone(): Promise<CheckResult> {
  const devices = await invoke<AudioDevice[]>('get_audio_devices');
  const input = devices.find((device) => device.device_type === 'Input');
  return input ? pass(input.name) : fail('No input devices');
}

async function recordingState(): Promise<CheckResult> {
  try {
    const state = await invokeWithTimeout<{ is_recording: boolean; meeting_id?: string | null }>('get_recording_state', {}, 5000);
    if (state.is_recording) return warn('Recording in progress');
    if (state.meeting_id) return fail('Stale session detected — click Reset');
    return pass('Ready');
  } catch {
    return warn('Could not check state');
  }
}

async function interruptedSessions(): Promise<CheckResult> {
  try {
    const report = await invoke<RepairReport>('repair_recording_blockers', { dryRun: true });
    const parts: string[] = [];
    if (report.orphan_meetings.length > 0) parts.push(plural(report.orphan_meetings.length, 'interrupted recording'));
    if (report.capture_active_before && !report.is_recording_before) parts.push('stale audio state');
    if (parts.length === 0) return pass('No interrupted sessions');
    return fail(`${parts.join(', ')} may block new recordings — click Repair`);
  } catch {
    return warn('Could not check');
  }
}

async function repairSessions(env: CheckEnvironment): Promise<void> {
  const report = await invoke<RepairReport>('repair_recording_blockers', { dryRun: false });
  const names = report.orphan_meetings.slice(0, 3).map((meeting) => meeting.title || meeting.id);
  const list = names.length > 0 ? `: ${names.join(', ')}` : '';
  env.toast(`Cleared ${plural(report.cleared_count, 'interrupted session')}${list}. You can record again.`);
}

async function transcriptionRoute(env: CheckEnvironment): Promise<CheckResult> {
  try {
    const cloud = await env.probeCloud().then((answer) => answer.ok, () => false);
    const language = await invoke<string>('get_language_preference').catch(() => 'en');
    const inputs = `auth:${env.signedIn ? 'yes' : 'NO'} · online:${env.online() ? 'yes' : 'no'} · cloud:${cloud ? 'ok' : 'DOWN'} · lang:${language || 'en'}`;
    return pass(`CLOUD (ok) — ${inputs}`);
  } catch {
    return warn('Could not determine transcription route');
  }
}

function lastRecordingError(): CheckResult {
  const stored = readLastRecordingError();
  if (!stored) return pass('None');
  return fail(`${stored.message} — ${new Date(stored.at).toLocaleString()}`);
}

export function readLastRecordingError(): { message: string; at: string } | null {
  const stored = getLastRecordingError() as { message?: unknown; at?: unknown } | null;
  if (!stored || typeof stored.message !== 'string') return null;
  return { message: stored.message, at: String(stored.at ?? '') };
}

async function localDatabase(): Promise<CheckResult> {
  try {
    const folder = await invoke<string>('get_database_directory');
    const last = folder.split('/').filter(Boolean).pop();
    return pass(last || 'OK');
  } catch (error) {
    return fail(errorText(error));
  }
}

export function diskSpaceResult(bytes: number): CheckResult {
  const gb = bytes / 1024 ** 3;
  const detail = `${gb.toFixed(1)} GB free`;
  const hint = ' — click Free Space to manage recordings';
  if (gb < 1) return fail(detail + hint);
  if (gb < 5) return warn(detail + hint);
  return pass(detail);
}

async function backend(env: CheckEnvironment): Promise<CheckResult> {
  try {
    const answer = await env.probeCloud();
    return answer.ok ? pass(answer.version || 'OK') : fail('Unreachable');
  } catch {
    return fail('Unreachable');
  }
}

async function backendDatabase(env: CheckEnvironment): Promise<CheckResult> {
  const answer = await health(env.cloudApiUrl);
  if (answer.ok) return pass('OK');
  const error = answer.error ?? '';
  return fail(`${error.includes('503') ? 'Database unhealthy' : error || 'Unreachable'} — click Retry`);
}

export const CHECKS: readonly CheckDefinition[] = [
  { id: 'microphone', name: 'Microphone detected', group: 'Audio', section: 'local', fixLabel: 'Refresh', run: microphone, fix: () => invoke('get_audio_devices') },
  {
    id: 'audio-permission',
    name: 'System audio permission',
    group: 'Audio',
    section: 'local',
    fixLabel: 'Grant',
    run: async () => ((await invoke<boolean>('check_system_audio_permissions_command')) ? pass('') : fail('Permission not granted')),
    fix: () => invoke('request_screen_recording_permission_command'),
  },
  {
    id: 'recording-state',
    name: 'Recording ready',
    group: 'Recording',
    section: 'local',
    fixLabel: 'Reset',
    run: recordingState,
    fix: () => invoke('force_reset_recording_state').catch(() => invokeWithTimeout('stop_recording', { args: { save_path: '' } }, 5000)),
  },
  { id: 'interrupted-sessions', name: 'Interrupted sessions', group: 'Recording', section: 'local', fixLabel: 'Repair', run: interruptedSessions, fix: repairSessions },
  { id: 'transcription-route', name: 'Transcription route', group: 'Recording', section: 'local', run: transcriptionRoute },
  { id: 'last-recording-error', name: 'Last recording error', group: 'Recording', section: 'local', run: async () => lastRecordingError() },
  { id: 'local-database', name: 'Local database', group: 'System', section: 'local', fixLabel: 'Open Folder', run: localDatabase, fix: () => invoke('open_database_folder') },
  {
    id: 'disk-space',
    name: 'Disk space',
    group: 'System',
    section: 'local',
    fixLabel: 'Free Space',
    run: async () => diskSpaceResult(await invoke<number>('get_available_disk_space')),
    fix: () => invoke('open_recordings_folder'),
  },
  { id: 'velm-backend', name: 'Backend server', group: 'Velmaris Backend', section: 'cloud', fixLabel: 'Retry', run: backend, fix: async () => undefined },
  { id: 'velm-backend-db', name: 'Cloud database', group: 'Velmaris Backend', section: 'cloud', fixLabel: 'Retry', run: backendDatabase, fix: async () => undefined },
  {
    id: 'api-auth',
    name: 'Account Services',
    group: 'Platform Services',
    section: 'cloud',
    fixLabel: 'Retry',
    run: async (env) => healthResult(await health(env.accountServiceUrl)),
    fix: async () => undefined,
  },
  {
    id: 'api-ai',
    name: 'AI Cloud Services',
    group: 'Platform Services',
    section: 'cloud',
    fixLabel: 'Retry',
    run: async (env) => healthResult(await health(env.aiServiceUrl)),
    fix: async () => undefined,
  },
];

export function initialState(definition: CheckDefinition): CheckState {
  return {
    id: definition.id,
    name: definition.name,
    group: definition.group,
    section: definition.section,
    status: 'pending',
    detail: '',
    fixable: Boolean(definition.fix),
    fixing: false,
    fixLabel: definition.fixLabel,
  };
}

/** Runs one check; an exception becomes a failure with its message. */
export async function runCheck(definition: CheckDefinition, env: CheckEnvironment, fallback = 'Unexpected error'): Promise<CheckResult> {
  try {
    return await definition.run(env);
  } catch (error) {
    return fail(errorText(error) || fallback);
  }
}
