import { describe, expect, it, vi } from 'vitest';
import { INITIAL_VIEW, runUpdateFlow, type ProgressEvent, type UpdateDeps, type UpdateView } from './updateFlow';

const MIB = 1024 * 1024;

/** Dependencies with an update v2.0.0 available, 10 GiB free and an install that emits `events`. */
function deps(over: Partial<UpdateDeps> = {}, events: ProgressEvent[] = []) {
  let handler: ((event: ProgressEvent) => void) | null = null;
  const progressSeen: number[] = [];
  const base: UpdateDeps = {
    appVersion: async () => '1.0.0',
    resourceDir: async () => '/opt/velmaris',
    checkForUpdate: async () => ({ available: true, version: '2.0.0', current_version: '1.0.0' }),
    freeDiskSpace: async () => 10 * 1024 * MIB,
    downloadAndInstall: vi.fn(async () => {
      for (const event of events) handler?.(event);
    }),
    onProgress: async (h) => {
      handler = h;
      return () => {
        handler = null;
      };
    },
    restart: vi.fn(async () => {}),
    sleep: () => Promise.resolve(),
    now: () => new Date('2025-03-05T09:04:07Z'),
    t: (key, values) => `${key}${values ? ` ${JSON.stringify(values)}` : ''}`,
    ...over,
  };
  return { deps: base, progressSeen };
}

async function run(d: UpdateDeps) {
  let view: UpdateView = INITIAL_VIEW;
  const progress: number[] = [];
  await runUpdateFlow(
    d,
    (change) => {
      const next = change(view);
      if (next.progress !== view.progress) progress.push(next.progress);
      view = next;
    },
    () => true,
  );
  return { view, progress };
}

describe('the start-up update flow', () => {
  it('opens the application when there is no update', async () => {
    const { view } = await run(deps({ checkForUpdate: async () => ({ available: false }) }).deps);
    expect(view.stage).toBe('idle');
    expect(view.log).toEqual([
      '09:04:07 App version: 1.0.0',
      '09:04:07 App location: /opt/velmaris',
      '09:04:07 Starting update check...',
      '09:04:07 Check result: available=false, version=none',
      '09:04:07 No update available',
    ]);
  });

  it('gives up on a check that answers after the 5 s time-out', async () => {
    vi.useFakeTimers();
    try {
      const late = new Promise<never>(() => {});
      const d = deps({ checkForUpdate: () => late, sleep: (ms) => new Promise((r) => setTimeout(r, ms)) }).deps;
      const pending = run(d);
      await vi.advanceTimersByTimeAsync(4999);
      await vi.advanceTimersByTimeAsync(1);
      const { view } = await pending;
      expect(view.stage).toBe('idle');
      expect(view.log.at(-1)).toBe('09:04:07 Check failed: Update check timed out');
    } finally {
      vi.useRealTimers();
    }
  });

  it('refuses to download with 400 MiB free', async () => {
    const d = deps({ freeDiskSpace: async () => 400 * MIB }).deps;
    const { view } = await run(d);
    expect(view.stage).toBe('error');
    expect(view.error).toBe('update.notEnoughSpace {"needed":500,"available":400}');
    expect(d.downloadAndInstall).not.toHaveBeenCalled();
  });

  it('goes ahead when the disk query fails', async () => {
    const d = deps({ freeDiskSpace: async () => Promise.reject(new Error('statvfs')) }).deps;
    const { view } = await run(d);
    expect(d.downloadAndInstall).toHaveBeenCalled();
    expect(view.stage).toBe('restarting');
    expect(d.restart).toHaveBeenCalled();
  });

  it.each([
    [
      'a known total',
      [
        { event: 'Progress', chunk_length: 10 },
        { event: 'Started', content_length: 200 * MIB },
        { event: 'Progress', chunk_length: 50 * MIB },
        { event: 'Progress', chunk_length: 101 * MIB },
        { event: 'Progress', chunk_length: 100 * MIB },
        { event: 'Finished' },
      ],
      [25, 76, 100],
      'Download started, size: 200MB',
    ],
    ['a total of 0', [{ event: 'Started', content_length: 0 }, { event: 'Progress', chunk_length: 5 }, { event: 'Finished' }], [100], 'Download started, size: unknown'],
  ] as const)('moves the bar with %s', async (_name, events, progress, sizeLine) => {
    const { view, progress: seen } = await run(deps({}, events as unknown as ProgressEvent[]).deps);
    expect(seen).toEqual(progress);
    expect(view.log).toContain(`09:04:07 ${sizeLine}`);
    expect(view.log).toContain('09:04:07 Install complete, preparing to relaunch...');
  });

  it.each([
    ['Failed to rename: Invalid cross-device link (os error 18)', true, 'update.cannotUpdate\n\nupdate.fixInstructions'],
    ['Download and install failed: signature mismatch', false, null],
  ])('reports the install failure "%s"', async (message, critical, text) => {
    const { view } = await run(deps({ downloadAndInstall: async () => Promise.reject(message) }).deps);
    expect(view.stage).toBe('error');
    expect(view.critical).toBe(critical);
    expect(view.error).toBe(text ?? JSON.stringify(message, null, 2));
  });

  it('asks for a manual restart when relaunching fails', async () => {
    const { view } = await run(deps({ restart: async () => Promise.reject(new Error('no')) }).deps);
    expect(view.stage).toBe('error');
    expect(view.error).toBe('update.installedRestartManually');
    expect(view.log.at(-1)).toBe('09:04:07 Relaunch failed: no');
  });

  it('changes nothing once the checker is gone', async () => {
    const changes: unknown[] = [];
    let alive = true;
    await runUpdateFlow(
      deps({
        appVersion: async () => {
          alive = false;
          return '1.0.0';
        },
      }).deps,
      (c) => changes.push(c),
      () => alive,
    );
    expect(changes).toEqual([]);
  });
});
