import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MAX_POLLS, SummaryWatch, TIMEOUT_MESSAGE, WATCH_INTERVAL_MS, type WatchResult } from './summaryWatch';

type Read = (id: string) => Promise<WatchResult | null>;

function makeWatch(read: Read, current: string | null = null) {
  const statuses: [string, string | null][] = [];
  const completed: string[] = [];
  const watch = new SummaryWatch({
    readSummary: read,
    setMeetingStatus: (id, status) => statuses.push([id, status]),
    currentMeetingId: () => current,
    onCompleted: (id) => completed.push(id),
  });
  return { watch, statuses, completed };
}

const ticks = (n: number) => vi.advanceTimersByTimeAsync(WATCH_INTERVAL_MS * n);

describe('the summary watch', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('follows a job it found running until the notes are completed', async () => {
    const answers: WatchResult[] = [
      { status: 'processing' },
      { status: 'summarizing' },
      { status: 'completed', data: { markdown: '# Notes' } },
    ];
    const read = vi.fn<Read>(async () => answers.shift() ?? null);
    const callback = vi.fn();
    const { watch, statuses, completed } = makeWatch(read);

    watch.start('m1', callback, 'processing', '2025-01-01');
    expect(statuses).toEqual([['m1', 'generating_summary']]);
    expect(watch.getBaseline('m1')).toBe('2025-01-01');

    await ticks(2);
    expect(watch.getStatus('m1')).toBe('summarizing');
    expect(callback).not.toHaveBeenCalled();

    await ticks(1);
    expect(completed).toEqual(['m1']);
    expect(callback).toHaveBeenCalledWith({ status: 'completed', data: { markdown: '# Notes' } });
    expect(watch.getStatus('m1')).toBeNull();
    expect(watch.getBaseline('m1')).toBeNull();
    expect(statuses.at(-1)).toEqual(['m1', 'ready']);

    await ticks(1); // the empty round stops the interval
    expect(watch.running).toBe(false);
    expect(read).toHaveBeenCalledTimes(3);
  });

  it('removes the page status instead of "ready" when the meeting is the one open', async () => {
    const { watch, statuses } = makeWatch(async () => ({ status: 'completed' }), 'm1');
    watch.start('m1', () => {});
    await ticks(1);
    expect(statuses.at(-1)).toEqual(['m1', null]);
  });

  it('gives up after 120 polls with the time-out message and the status "error"', async () => {
    const read = vi.fn<Read>(async () => ({ status: 'processing' }));
    const callback = vi.fn();
    const { watch, statuses, completed } = makeWatch(read);
    watch.start('m1', callback);
    await ticks(MAX_POLLS);
    expect(callback).toHaveBeenCalledWith({ status: 'error', error: TIMEOUT_MESSAGE });
    expect(read).toHaveBeenCalledTimes(MAX_POLLS - 1);
    expect(statuses.at(-1)).toEqual(['m1', 'error']);
    expect(completed).toEqual([]);
  });

  it('gives up after three failed reads in a row, and a good read resets the count', async () => {
    const script: (WatchResult | Error)[] = [
      new Error('offline'),
      new Error('offline'),
      { status: 'processing' },
      new Error('offline'),
      new Error('offline'),
      new Error('still offline'),
    ];
    const read = vi.fn<Read>(async () => {
      const next = script.shift();
      if (next instanceof Error) throw next;
      return next ?? null;
    });
    const callback = vi.fn();
    const { watch, statuses } = makeWatch(read);
    watch.start('m1', callback);
    await ticks(5);
    expect(callback).not.toHaveBeenCalled();
    await ticks(1);
    expect(callback).toHaveBeenCalledWith({ status: 'error', error: 'still offline' });
    expect(statuses.at(-1)).toEqual(['m1', 'error']);
  });

  it('hands an early "idle" to the callback and keeps polling through later ones', async () => {
    const answers: WatchResult[] = [{ status: 'idle' }, { status: 'idle' }, { status: 'idle' }, { status: 'failed', error: 'no key' }];
    const callback = vi.fn();
    const { watch } = makeWatch(async () => answers.shift() ?? null);
    watch.start('m1', callback);
    await ticks(4);
    expect(callback.mock.calls.map(([r]) => r.status)).toEqual(['idle', 'idle', 'failed']);
  });

  it('shares one interval between meetings and skips a tick while the previous one still reads', async () => {
    let release: (() => void) | undefined;
    const read = vi.fn<Read>(
      (id) =>
        new Promise((done) => {
          if (id === 'slow') release = () => done({ status: 'completed' });
          else done({ status: 'completed' });
        }),
    );
    const { watch, completed } = makeWatch(read);
    const setInterval = vi.spyOn(globalThis, 'setInterval');
    watch.start('slow', () => {});
    await vi.advanceTimersByTimeAsync(2000);
    watch.start('fast', () => {});
    expect(setInterval).toHaveBeenCalledTimes(1);

    await ticks(1); // reads "slow", which hangs
    await ticks(2); // skipped: the first tick has not finished
    expect(read).toHaveBeenCalledTimes(1);
    release?.();
    await vi.advanceTimersByTimeAsync(0);
    expect(completed).toEqual(['slow', 'fast']);
    await ticks(1);
    expect(watch.running).toBe(false);
  });

  it('stopping a meeting drops it and marks it complete', async () => {
    const read = vi.fn<Read>(async () => ({ status: 'processing' }));
    const { watch, statuses } = makeWatch(read);
    watch.start('m1', () => {});
    watch.stop('m1');
    expect(statuses.at(-1)).toEqual(['m1', 'complete']);
    await ticks(2);
    expect(read).not.toHaveBeenCalled();
    expect(watch.running).toBe(false);
  });
});
