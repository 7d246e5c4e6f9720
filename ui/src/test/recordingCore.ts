// A fake core that answers what the recording state asks at mount and on a
// start; `start` gives the start command's answer and switches recording on.
import type { FakeCore } from '../lib/bridge/transports/fake';
import { installFakeCore } from './fakeCore';

export function installRecordingCore(start: (args: Record<string, unknown>) => unknown, running = false): FakeCore {
  const core = installFakeCore();
  let recording = running;
  core
    .handle('get_recording_state_extended', () => ({ is_recording: recording, is_paused: false, is_active: recording, meeting_id: recording ? 'm1' : null, active_duration: 75 }))
    .handle('get_language_preference', () => 'en')
    .handle('set_local_recording', () => null)
    .handle('set_cloud_transcription_flag', () => null)
    .handle('set_meeting_transcription_mode', () => null)
    .handle('get_auto_pause_settings', () => ({ enabled: false }))
    .handle('is_recording', () => recording)
    .handle('plugin:store|load', () => 1)
    .handle('plugin:store|get', () => ({ exists: false, value: null }))
    .handle('plugin:store|delete', () => false)
    .handle('start_recording_with_devices_and_meeting', (args) => {
      const answer = start(args);
      recording = true;
      return answer;
    });
  return core;
}
