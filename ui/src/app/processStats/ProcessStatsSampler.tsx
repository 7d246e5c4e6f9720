// Global component: samples while a recording is active, reports when it ends.
import { useEffect } from 'react';
import { getProcessStats } from '../../lib/commands/system';
import { reportRecordingPerf, useRecordingActive } from '../services';
import { startSampling } from './sampler';

export function ProcessStatsSampler() {
  const recording = useRecordingActive();
  useEffect(() => {
    if (!recording) return;
    return startSampling(getProcessStats, reportRecordingPerf);
  }, [recording]);
  return null;
}
