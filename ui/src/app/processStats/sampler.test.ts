import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProcessStats } from '../../lib/commands/system';
import { SAMPLE_INTERVAL_MS, startSampling, summariseSamples } from './sampler';

const stats = (app_cpu_pct: number, app_rss_mb: number, children_cpu_pct: number, children_rss_mb: number) => ({
  app_cpu_pct,
  app_rss_mb,
  children_cpu_pct,
  children_rss_mb,
});

describe('process-statistics sampler', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('samples every 30 s, skips failures, and sums up at the stop', async () => {
    const answers: (() => Promise<ProcessStats>)[] = [
      () => Promise.resolve(stats(10.04, 300, 2.5, 100)),
      () => Promise.reject('busy'),
      () => Promise.resolve(stats(20.1, 420, 3.75, 80)),
    ];
    const report = vi.fn();
    const stop = startSampling(() => answers.shift()!(), report);
    await vi.advanceTimersByTimeAsync(3 * SAMPLE_INTERVAL_MS);
    stop();
    stop(); // a second stop reports nothing more
    expect(report).toHaveBeenCalledTimes(1);
    expect(report).toHaveBeenCalledWith({
      samples: 2,
      avg_app_cpu_pct: 15.1,
      max_app_cpu_pct: 20.1,
      max_app_rss_mb: 420,
      avg_children_cpu_pct: 3.1,
      max_children_rss_mb: 100,
    });
    expect(vi.getTimerCount()).toBe(0);
  });

  it('drops a sample that answers after the stop', async () => {
    let answer: (value: ProcessStats) => void = () => {};
    const report = vi.fn();
    const stop = startSampling(() => new Promise((done) => (answer = done)), report);
    await vi.advanceTimersByTimeAsync(SAMPLE_INTERVAL_MS);
    stop();
    answer(stats(5, 5, 5, 5));
    await Promise.resolve();
    expect(report).not.toHaveBeenCalled();
  });

  it('has no summary without samples', () => {
    expect(summariseSamples([])).toBeNull();
  });
});
