import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeCore } from '../../lib/bridge/transports/fake';
import { installFakeCore } from '../../test/fakeCore';
import { AutoPauseController, isMeaningful, normaliseSettings, STALL_WARNING, type AutoPauseCallbacks } from './autoPause';

const MINUTE = 60000;

function controller(settings: Record<string, unknown>, core: FakeCore) {
  const callbacks: AutoPauseCallbacks = {
    showBanner: vi.fn(),
    hideBanner: vi.fn(),
    tick: vi.fn(),
    pause: vi.fn(async () => {}),
    stop: vi.fn(async () => {}),
    resume: vi.fn(async () => {}),
  };
  const warnings: unknown[] = [];
  core.onEvent('recording-warning', (payload) => warnings.push(payload));
  return { auto: new AutoPauseController(settings, callbacks), callbacks, warnings };
}

const speech = (text = 'two words', extra: Record<string, unknown> = {}) => ({ text, confidence: 0.9, ...extra });

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('settings and meaningful transcript', () => {
  it.each([
    [{}, { enabled: false, timeout_minutes: 3, paused_timeout_minutes: 30 }],
    [{ enabled: true, timeout_minutes: 0, paused_timeout_minutes: 0 }, { enabled: true, timeout_minutes: 3, paused_timeout_minutes: 30 }],
    [{ timeout_minutes: 10, paused_timeout_minutes: 5 }, { timeout_minutes: 10, paused_timeout_minutes: 10 }],
    [{ timeout_minutes: 500, paused_timeout_minutes: 200 }, { timeout_minutes: 99, paused_timeout_minutes: 99 }],
  ])('%j normalises to %j', (raw, expected) => expect(normaliseSettings(raw)).toMatchObject(expected));

  it.each([
    [speech(), true],
    [speech('one'), false],
    [speech('   '), false],
    [speech('two words', { confidence: 0.2 }), false],
    [speech('two words', { confidence: null }), true],
    [speech('two words', { is_partial: true }), false],
  ])('%j counts: %s', (payload, expected) => expect(isMeaningful(payload)).toBe(expected));
});

describe('automatic pause', () => {
  it('warns after the time-out without meaningful transcript, counts down 10 s and pauses', async () => {
    const core = installFakeCore().handle('get_seconds_since_last_speech', () => null);
    const { auto, callbacks } = controller({ enabled: true, timeout_minutes: 3 }, core);
    auto.startMonitoring();
    await vi.advanceTimersByTimeAsync(2 * MINUTE);
    auto.onTranscriptUpdate(speech('one'));
    auto.onTranscriptUpdate(speech('low', { confidence: 0.2 }));
    await vi.advanceTimersByTimeAsync(MINUTE);
    expect(callbacks.showBanner).toHaveBeenCalledTimes(1);
    expect(callbacks.tick).toHaveBeenLastCalledWith(10);
    await vi.advanceTimersByTimeAsync(10000);
    expect(callbacks.tick).toHaveBeenLastCalledWith(0);
    expect(callbacks.pause).toHaveBeenCalledTimes(1);
    expect(callbacks.hideBanner).toHaveBeenCalled();
    expect(auto.getState().isPaused).toBe(true);
  });

  it('a meaningful transcript resets the timer and dismisses the banner', async () => {
    const core = installFakeCore().handle('get_seconds_since_last_speech', () => null);
    const { auto, callbacks } = controller({ enabled: true, timeout_minutes: 1 }, core);
    auto.startMonitoring();
    await vi.advanceTimersByTimeAsync(MINUTE + 5000);
    expect(callbacks.showBanner).toHaveBeenCalledTimes(1);
    auto.onTranscriptUpdate(speech());
    expect(callbacks.hideBanner).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(20000);
    expect(callbacks.pause).not.toHaveBeenCalled();
  });

  it('postpones the banner by at most 3 × the time-out while speech is heard, warning at most every 5 minutes', async () => {
    const core = installFakeCore().handle('get_seconds_since_last_speech', () => 1);
    const { auto, callbacks, warnings } = controller({ enabled: true, timeout_minutes: 3 }, core);
    auto.startMonitoring();
    await vi.advanceTimersByTimeAsync(3 * MINUTE + 10000);
    expect(callbacks.showBanner).not.toHaveBeenCalled();
    expect(warnings).toEqual([{ error: STALL_WARNING, recoverable: true }]);
    await vi.advanceTimersByTimeAsync(8 * MINUTE);
    expect(callbacks.showBanner).not.toHaveBeenCalled();
    expect(warnings).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(MINUTE + 10000);
    expect(callbacks.showBanner).toHaveBeenCalledTimes(1);
  });

  it('falls back to transcript-only inactivity when the speech signal fails', async () => {
    const core = installFakeCore().handle('get_seconds_since_last_speech', () => {
      throw new Error('no detector');
    });
    const { auto, callbacks } = controller({ enabled: true, timeout_minutes: 1 }, core);
    auto.startMonitoring();
    await vi.advanceTimersByTimeAsync(MINUTE + 10000);
    expect(callbacks.showBanner).toHaveBeenCalledTimes(1);
  });

  it('a failed pause resumes monitoring from now', async () => {
    const core = installFakeCore().handle('get_seconds_since_last_speech', () => null);
    const { auto, callbacks } = controller({ enabled: true, timeout_minutes: 1 }, core);
    vi.mocked(callbacks.pause).mockRejectedValueOnce(new Error('save failed'));
    auto.startMonitoring();
    await vi.advanceTimersByTimeAsync(MINUTE + 20000);
    expect(callbacks.pause).toHaveBeenCalledTimes(1);
    expect(auto.getState()).toMatchObject({ isPaused: false, monitoring: true });
  });

  it('does nothing when disabled', async () => {
    const core = installFakeCore().handle('get_seconds_since_last_speech', () => null);
    const { auto, callbacks } = controller({ enabled: false }, core);
    auto.startMonitoring();
    await vi.advanceTimersByTimeAsync(10 * MINUTE);
    expect(callbacks.showBanner).not.toHaveBeenCalled();
  });
});

describe('paused time-out, keep recording and meeting end', () => {
  it('stops a recording that stays paused too long; keep recording resumes and cancels it', async () => {
    const core = installFakeCore();
    const { auto, callbacks } = controller({ enabled: true, timeout_minutes: 3, paused_timeout_minutes: 5 }, core);
    auto.startMonitoring();
    auto.onRecordingPaused();
    await vi.advanceTimersByTimeAsync(5 * MINUTE);
    expect(callbacks.stop).toHaveBeenCalledWith('paused_timeout');
    vi.mocked(callbacks.stop).mockClear();
    auto.onRecordingPaused();
    await auto.handleKeepRecording();
    expect(callbacks.resume).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(10 * MINUTE);
    expect(callbacks.stop).not.toHaveBeenCalledWith('paused_timeout');
  });

  it('stops 45 s after the meeting app lets go, unless it takes the microphone again', async () => {
    const core = installFakeCore().handle('get_seconds_since_last_speech', () => 1);
    const { auto, callbacks } = controller({ enabled: true, timeout_minutes: 99 }, core);
    auto.startMonitoring();
    auto.onMeetingAudioEnded();
    await vi.advanceTimersByTimeAsync(30000);
    auto.onMeetingAudioResumed();
    await vi.advanceTimersByTimeAsync(30000);
    expect(callbacks.stop).not.toHaveBeenCalled();
    auto.onMeetingAudioEnded();
    await vi.advanceTimersByTimeAsync(45000);
    expect(callbacks.stop).toHaveBeenCalledWith('meeting_ended');
  });

  it('the stop button stops with the user reason', async () => {
    const { auto, callbacks } = controller({ enabled: true }, installFakeCore());
    await auto.handleStopNow();
    expect(callbacks.stop).toHaveBeenCalledWith('user_confirmed_stop');
  });

  it.each([
    ['long past', 40 * MINUTE, { synced: true, shouldStop: true }],
    ['recent', 2 * MINUTE, { synced: true, shouldStop: false }],
  ])('takes over a paused state stored before a reload (%s)', async (_name, ago, expected) => {
    const core = installFakeCore().handle('get_paused_state', () => ({ meeting_id: 'm', paused_at: Date.now() - ago }));
    const { auto } = controller({ enabled: true, paused_timeout_minutes: 30 }, core);
    expect(await auto.syncPausedState('m', true)).toEqual(expected);
    expect(await auto.syncPausedState('other', true)).toEqual({ synced: false, shouldStop: false });
  });
});
