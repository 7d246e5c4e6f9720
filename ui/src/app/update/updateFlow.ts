// The start-up update flow: check (bounded), make sure there is room, then
// download and install with progress and restart. Each step reports through
// `report`; once `alive()` is false no step changes anything.
import { errorText } from '../../lib/bridge';

export const CHECK_TIMEOUT_MS = 5000;
export const MIN_FREE_BYTES = 500 * 1024 * 1024;
export const RESTART_PAUSE_MS = 1200;
const MIB = 1024 * 1024;

export type UpdateStage = 'checking' | 'idle' | 'updating' | 'restarting' | 'error';

export interface UpdateView {
  stage: UpdateStage;
  currentVersion: string | null;
  targetVersion: string | null;
  progress: number;
  error: string | null;
  critical: boolean;
  log: string[];
}

export const INITIAL_VIEW: UpdateView = { stage: 'checking', currentVersion: null, targetVersion: null, progress: 0, error: null, critical: false, log: [] };

export interface UpdateInfo {
  available: boolean;
  version?: string | null;
  current_version?: string | null;
}

export interface ProgressEvent {
  event: 'Started' | 'Progress' | 'Finished';
  data?: { content_length?: number | null; chunk_length?: number | null };
  content_length?: number | null;
  chunk_length?: number | null;
}

export interface UpdateDeps {
  appVersion: () => Promise<string>;
  resourceDir: () => Promise<string>;
  checkForUpdate: () => Promise<UpdateInfo>;
  freeDiskSpace: () => Promise<number>;
  downloadAndInstall: () => Promise<unknown>;
  onProgress: (handler: (event: ProgressEvent) => void) => Promise<() => void>;
  restart: () => Promise<unknown>;
  sleep: (ms: number) => Promise<void>;
  now: () => Date;
  t: (key: string, values?: Record<string, unknown>) => string;
}

const pad = (n: number) => String(n).padStart(2, '0');
export const logStamp = (at: Date) => `${pad(at.getUTCHours())}:${pad(at.getUTCMinutes())}:${pad(at.getUTCSeconds())}`;

function details(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}\n${error.stack ?? ''}`;
  try {
    return JSON.stringify(error, null, 2);
  } catch {
    return String(error);
  }
}

function raceTimeout<T>(pending: Promise<T>, ms: number, sleep: (ms: number) => Promise<void>): Promise<T> {
  return Promise.race([pending, sleep(ms).then(() => Promise.reject(new Error('Update check timed out')))]);
}

export async function runUpdateFlow(deps: UpdateDeps, report: (change: (view: UpdateView) => UpdateView) => void, alive: () => boolean): Promise<void> {
  const set = (patch: Partial<UpdateView>) => alive() && report((view) => ({ ...view, ...patch }));
  const log = (line: string) => alive() && report((view) => ({ ...view, log: [...view.log, `${logStamp(deps.now())} ${line}`] }));

  try {
    const version = await deps.appVersion();
    set({ currentVersion: version });
    log(`App version: ${version}`);
  } catch (error) {
    log(`Failed to get app version: ${errorText(error)}`);
  }
  try {
    log(`App location: ${await deps.resourceDir()}`);
  } catch (error) {
    log(`Failed to get app path: ${errorText(error)}`);
  }
  log('Starting update check...');

  let info: UpdateInfo;
  try {
    info = await raceTimeout(deps.checkForUpdate(), CHECK_TIMEOUT_MS, deps.sleep);
  } catch (error) {
    if (!alive()) return;
    console.warn('[UpdateChecker] Check failed:', error);
    log(`Check failed: ${errorText(error)}`);
    set({ stage: 'idle' });
    return;
  }
  if (!alive()) return;
  log(`Check result: available=${info.available}, version=${info.version || 'none'}`);
  if (!info.available) {
    log('No update available');
    set({ stage: 'idle' });
    return;
  }
  log(`Update found: v${info.version || 'unknown'}`);
  set({ targetVersion: info.version ?? null });

  try {
    const free = await deps.freeDiskSpace();
    if (free < MIN_FREE_BYTES) {
      set({
        stage: 'error',
        critical: false,
        error: deps.t('update.notEnoughSpace', { needed: MIN_FREE_BYTES / MIB, available: Math.round(free / MIB) }),
      });
      return;
    }
  } catch {
    // Without an answer the update goes ahead.
  }
  if (!alive()) return;

  set({ stage: 'updating', progress: 0 });
  log('Starting download and install...');
  let total = 0;
  let downloaded = 0;
  const unlisten = await deps.onProgress((event) => {
    const number = (key: 'content_length' | 'chunk_length') => event[key] ?? event.data?.[key] ?? 0;
    if (event.event === 'Started') {
      total = number('content_length');
      log(`Download started, size: ${total ? `${Math.round(total / MIB)}MB` : 'unknown'}`);
    } else if (event.event === 'Progress') {
      downloaded += number('chunk_length');
      if (total > 0) set({ progress: Math.min(100, Math.round((downloaded / total) * 100)) });
    } else if (event.event === 'Finished') {
      set({ progress: 100 });
      log('Download finished');
    }
  });

  try {
    await deps.downloadAndInstall();
  } catch (error) {
    unlisten();
    if (!alive()) return;
    console.warn('[UpdateChecker] Download/install failed:', error);
    const text = details(error);
    log(`Download/install error: ${text}`);
    const message = errorText(error);
    if (message.includes('Cross-device link') || message.includes('os error 18'))
      set({ stage: 'error', critical: true, error: `${deps.t('update.cannotUpdate')}\n\n${deps.t('update.fixInstructions')}` });
    else set({ stage: 'error', critical: false, error: text });
    return;
  }
  unlisten();
  if (!alive()) return;
  log('Install complete, preparing to relaunch...');
  set({ stage: 'restarting' });
  await deps.sleep(RESTART_PAUSE_MS);
  if (!alive()) return;
  try {
    await deps.restart();
  } catch (error) {
    log(`Relaunch failed: ${errorText(error)}`);
    set({ stage: 'error', critical: false, error: deps.t('update.installedRestartManually') });
  }
}
