// Samples the program's load while a recording runs and sums it up at the end.
import type { ProcessStats } from '../../lib/commands/system';

export const SAMPLE_INTERVAL_MS = 30000;

export interface RecordingPerf {
  samples: number;
  avg_app_cpu_pct: number;
  max_app_cpu_pct: number;
  max_app_rss_mb: number;
  avg_children_cpu_pct: number;
  max_children_rss_mb: number;
}

const oneDecimal = (value: number) => Math.round(value * 10) / 10;
const average = (values: readonly number[]) => values.reduce((sum, v) => sum + v, 0) / values.length;

/** The summary of the samples; null when none was taken. */
export function summariseSamples(samples: readonly ProcessStats[]): RecordingPerf | null {
  if (samples.length === 0) return null;
  const appCpu = samples.map((s) => s.app_cpu_pct);
  const childrenCpu = samples.map((s) => s.children_cpu_pct);
  return {
    samples: samples.length,
    avg_app_cpu_pct: oneDecimal(average(appCpu)),
    max_app_cpu_pct: oneDecimal(Math.max(...appCpu)),
    max_app_rss_mb: Math.max(...samples.map((s) => s.app_rss_mb)),
    avg_children_cpu_pct: oneDecimal(average(childrenCpu)),
    max_children_rss_mb: Math.max(...samples.map((s) => s.children_rss_mb)),
  };
}

/**
 * Starts sampling every 30 s (the first sample after 30 s). Failed samples
 * are skipped. The returned stop hands the summary to `onSummary` when at
 * least one sample exists; answers arriving after the stop are dropped.
 */
export function startSampling(
  sample: () => Promise<ProcessStats>,
  onSummary: (perf: RecordingPerf) => void,
): () => void {
  const samples: ProcessStats[] = [];
  let stopped = false;
  const timer = setInterval(() => {
    sample().then(
      (stats) => {
        if (!stopped) samples.push(stats);
      },
      () => {},
    );
  }, SAMPLE_INTERVAL_MS);
  return () => {
    if (stopped) return;
    stopped = true;
    clearInterval(timer);
    const perf = summariseSamples(samples);
    if (perf) onSummary(perf);
  };
}
