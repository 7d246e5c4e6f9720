import { describe, expect, it } from 'vitest';
import { startErrorMessage } from './startErrors';

describe('start failure messages', () => {
  it.each([
    ['Failed to load speech recognition model: x', 'recording.errors.modelTitle', 8000, 'recording_blocked_model_load_failed'],
    ['Parakeet cache stale', null, 0, 'recording_blocked_stale_parakeet_cache'],
    ['cloud transcription route refused', null, 0, 'recording_blocked_stale_parakeet_cache'],
    ['Recording already in progress', 'recording.errors.stuckTitle', 8000, 'recording_blocked_stale_state'],
    ['A recording session is still active. Please wait for it to finish.', 'recording.errors.stuckTitle', 8000, 'recording_blocked_stale_state'],
    ['No default microphone', 'recording.errors.noMicTitle', 12000, 'recording_blocked_no_microphone'],
    ['The MICROPHONE is busy', 'recording.errors.noMicTitle', 12000, 'recording_blocked_no_microphone'],
    ['Recording start timed out. The app may need to be restarted.', 'recording.errors.timeoutTitle', 8000, 'recording_start_timeout'],
    ['disk exploded', 'recording.errors.genericTitle', 12000, 'start_recording_error'],
  ])('%s', (text, titleKey, duration, click) => {
    expect(startErrorMessage(text)).toMatchObject({ titleKey, duration, click });
  });

  it('cuts an unknown error to 200 characters and explains an empty one', () => {
    expect(startErrorMessage('x'.repeat(300)).description).toHaveLength(200);
    expect(startErrorMessage('')).toMatchObject({ titleKey: 'recording.errors.genericTitle', descriptionKey: 'recording.errors.genericEmpty' });
    expect(startErrorMessage('').description).toBeUndefined();
  });
});
