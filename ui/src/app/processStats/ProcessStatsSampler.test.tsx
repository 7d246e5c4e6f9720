import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import { ProcessStatsSampler } from './ProcessStatsSampler';
import { SAMPLE_INTERVAL_MS } from './sampler';

const shell = vi.hoisted(() => ({ recording: false, reported: [] as unknown[] }));
vi.mock('../services', () => ({
  useRecordingActive: () => shell.recording,
  reportRecordingPerf: (perf: unknown) => shell.reported.push(perf),
}));

describe('ProcessStatsSampler', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    shell.reported = [];
    installFakeCore().handle('get_process_stats', () => ({
      app_cpu_pct: 12.5,
      app_rss_mb: 310,
      children_cpu_pct: 0,
      children_rss_mb: 0,
    }));
  });
  afterEach(() => vi.useRealTimers());

  it('reports the samples of a recording when it ends, and starts empty at the next one', async () => {
    shell.recording = true;
    const view = render(<ProcessStatsSampler />);
    await act(async () => vi.advanceTimersByTimeAsync(2 * SAMPLE_INTERVAL_MS));
    shell.recording = false;
    view.rerender(<ProcessStatsSampler />);
    expect(shell.reported).toEqual([
      {
        samples: 2,
        avg_app_cpu_pct: 12.5,
        max_app_cpu_pct: 12.5,
        max_app_rss_mb: 310,
        avg_children_cpu_pct: 0,
        max_children_rss_mb: 0,
      },
    ]);

    shell.recording = true;
    view.rerender(<ProcessStatsSampler />);
    await act(async () => vi.advanceTimersByTimeAsync(SAMPLE_INTERVAL_MS));
    view.unmount();
    expect(shell.reported).toHaveLength(2);
    expect(shell.reported[1]).toMatchObject({ samples: 1 });
  });

  it('reports nothing for a recording shorter than 30 s', async () => {
    shell.recording = true;
    const view = render(<ProcessStatsSampler />);
    await act(async () => vi.advanceTimersByTimeAsync(SAMPLE_INTERVAL_MS - 1000));
    view.unmount();
    expect(shell.reported).toEqual([]);
  });
});
