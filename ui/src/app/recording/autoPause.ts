// Pauses a recording after a stretch without meaningful transcript (after a
// ten-second warning), stops one that stays paused too long, and stops one
// whose meeting application let go of the microphone for good.
import { emit, errorText, logFailure } from '../../lib/bridge';
import {
  getPausedState,
  getSecondsSinceLastSpeech,
  type AutoPauseSettingsRecord,
} from '../../lib/commands/recording';

const LOG = '[AutoPause]';
export const COUNTDOWN_SECONDS = 10;
export const INACTIVITY_CHECK_MS = 10000;
export const STALL_WARNING_INTERVAL_MS = 300000;
export const MEETING_END_GRACE_MS = 45000;
const MEANINGFUL_CONFIDENCE = 0.3;
const SUPPRESSION_FACTOR = 3;

export const STALL_WARNING =
  'Transcription may have stalled — speech is being detected but no transcripts are arriving. Recording continues.';

export interface AutoPauseSettings {
  enabled: boolean;
  timeout_minutes: number;
  paused_timeout_minutes: number;
  use_app_heuristic: boolean;
}

export type StopReason = 'meeting_ended' | 'user_confirmed_stop' | 'paused_timeout';

export interface AutoPauseCallbacks {
  showBanner: () => void;
  hideBanner: () => void;
  tick: (seconds: number) => void;
  pause: () => Promise<void>;
  stop: (reason: StopReason) => Promise<void> | void;
  resume: () => Promise<void>;
}

export interface TranscriptPayload {
  text?: string;
  confidence?: number | null;
  is_partial?: boolean;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function normaliseSettings(raw: AutoPauseSettingsRecord | null | undefined): AutoPauseSettings {
  const minutes = (value: number | undefined, fallback: number) => clamp(Math.round(value || fallback), 1, 99);
  const timeout = minutes(raw?.timeout_minutes, 3);
  return {
    enabled: raw?.enabled ?? false,
    timeout_minutes: timeout,
    paused_timeout_minutes: Math.max(timeout, minutes(raw?.paused_timeout_minutes, 30)),
    use_app_heuristic: raw?.use_app_heuristic ?? false,
  };
}

export function isMeaningful(payload: TranscriptPayload): boolean {
  if (payload.is_partial) return false;
  const text = (payload.text ?? '').trim();
  if (text === '') return false;
  if (payload.confidence != null && payload.confidence < MEANINGFUL_CONFIDENCE) return false;
  return text.split(/\s+/).length >= 2;
}

export class AutoPauseController {
  private settings: AutoPauseSettings;
  private recording = false;
  private paused = false;
  private bannerShown = false;
  private lastMeaningfulAt: number | null = null;
  private lastStallWarningAt: number | null = null;
  private suppressionStartedAt: number | null = null;
  private inactivityTimer: ReturnType<typeof setInterval> | null = null;
  private countdownTimer: ReturnType<typeof setInterval> | null = null;
  private pausedTimer: ReturnType<typeof setTimeout> | null = null;
  private graceTimer: ReturnType<typeof setTimeout> | null = null;
  private countdown: number | null = null;

  constructor(
    settings: AutoPauseSettingsRecord | null | undefined,
    private readonly callbacks: AutoPauseCallbacks,
  ) {
    this.settings = normaliseSettings(settings);
  }

  private get timeoutMs() {
    return this.settings.timeout_minutes * 60000;
  }

  private get pausedTimeoutMs() {
    return this.settings.paused_timeout_minutes * 60000;
  }

  getState() {
    return {
      settings: this.settings,
      isRecording: this.recording,
      isPaused: this.paused,
      showAutoPauseBanner: this.bannerShown,
      countdownSecondsRemaining: this.countdown,
      lastMeaningfulTranscriptAt: this.lastMeaningfulAt,
      monitoring: this.inactivityTimer !== null,
    };
  }

  startMonitoring(): void {
    if (!this.settings.enabled || this.paused || this.inactivityTimer) return;
    this.recording = true;
    this.paused = false;
    this.lastMeaningfulAt = Date.now();
    this.lastStallWarningAt = null;
    this.suppressionStartedAt = null;
    this.cancelGrace();
    this.startInactivityCheck();
  }

  stopMonitoring(): void {
    this.recording = false;
    this.clearAllTimers();
    this.dismissBanner();
  }

  updateSettings(settings: AutoPauseSettingsRecord | null | undefined): void {
    this.settings = normaliseSettings(settings);
    if (!this.settings.enabled) {
      this.clearAllTimers();
      this.dismissBanner();
    }
  }

  onTranscriptUpdate(payload: TranscriptPayload): void {
    if (!this.settings.enabled || !this.recording || this.paused || !isMeaningful(payload)) return;
    this.lastMeaningfulAt = Date.now();
    this.suppressionStartedAt = null;
    this.dismissBanner();
  }

  onRecordingPaused(): void {
    this.paused = true;
    this.stopInactivityCheck();
    this.clearPausedTimer();
    this.dismissBanner();
    this.armPausedTimeout(this.pausedTimeoutMs);
  }

  onRecordingResumed(): void {
    this.paused = false;
    this.clearPausedTimer();
    this.lastMeaningfulAt = Date.now();
    if (this.settings.enabled && !this.inactivityTimer) this.startInactivityCheck();
  }

  onMeetingAudioEnded(): void {
    if (!this.settings.enabled || !this.recording || this.graceTimer) return;
    this.graceTimer = setTimeout(() => {
      this.graceTimer = null;
      if (this.settings.enabled && this.recording) void this.callbacks.stop('meeting_ended');
    }, MEETING_END_GRACE_MS);
  }

  onMeetingAudioResumed(): void {
    this.cancelGrace();
  }

  async handleKeepRecording(): Promise<void> {
    this.dismissBanner();
    if (this.paused) {
      await this.callbacks.resume();
      this.paused = false;
    }
    this.lastMeaningfulAt = Date.now();
    this.clearPausedTimer();
  }

  async handleStopNow(): Promise<void> {
    this.dismissBanner();
    await this.callbacks.stop('user_confirmed_stop');
  }

  /** Takes over a paused state stored before a reload; says whether the recording must stop. */
  async syncPausedState(meetingId: string, recording: boolean): Promise<{ synced: boolean; shouldStop: boolean }> {
    if (!this.settings.enabled) return { synced: false, shouldStop: false };
    let stored = null;
    try {
      stored = await getPausedState();
    } catch (error) {
      logFailure(LOG, 'Failed to read the paused state', error);
    }
    if (!stored || stored.meeting_id !== meetingId) return { synced: false, shouldStop: false };
    const pausedFor = Date.now() - stored.paused_at;
    this.clearAllTimers();
    this.dismissBanner();
    this.lastMeaningfulAt = null;
    this.recording = recording;
    this.paused = true;
    if (pausedFor >= this.pausedTimeoutMs) return { synced: true, shouldStop: true };
    this.armPausedTimeout(this.pausedTimeoutMs - pausedFor);
    return { synced: true, shouldStop: false };
  }

  private monitoringHolds(): boolean {
    return this.settings.enabled && this.recording && !this.paused && this.lastMeaningfulAt !== null;
  }

  private dueForWarning(): boolean {
    return this.monitoringHolds() && !this.bannerShown && Date.now() - (this.lastMeaningfulAt ?? 0) >= this.timeoutMs;
  }

  private async checkInactivity(): Promise<void> {
    if (!this.dueForWarning()) return;
    let speechRecent = false;
    try {
      const seconds = await getSecondsSinceLastSpeech();
      speechRecent = seconds != null && seconds * 1000 < this.timeoutMs;
    } catch {
      console.warn(`${LOG} Speech-activity signal unavailable, falling back to transcript-only inactivity`);
    }
    if (!this.dueForWarning()) return;
    if (speechRecent) {
      const now = Date.now();
      this.suppressionStartedAt ??= now;
      this.warnStalled(now);
      if (now - this.suppressionStartedAt < SUPPRESSION_FACTOR * this.timeoutMs) return;
    }
    this.showCountdown();
  }

  private warnStalled(now: number): void {
    if (this.lastStallWarningAt !== null && now - this.lastStallWarningAt < STALL_WARNING_INTERVAL_MS) return;
    this.lastStallWarningAt = now;
    emit('recording-warning', { error: STALL_WARNING, recoverable: true }).catch((error: unknown) =>
      logFailure(LOG, 'Failed to emit the stall warning', error),
    );
  }

  private showCountdown(): void {
    this.bannerShown = true;
    this.countdown = COUNTDOWN_SECONDS;
    this.callbacks.showBanner();
    this.callbacks.tick(COUNTDOWN_SECONDS);
    // The system notification types of this build do not include an
    // auto-pause warning; the in-page banner carries it.
    this.countdownTimer = setInterval(() => {
      this.countdown = (this.countdown ?? 1) - 1;
      this.callbacks.tick(this.countdown);
      if (this.countdown <= 0) {
        this.stopCountdown();
        void this.autoPause();
      }
    }, 1000);
  }

  private async autoPause(): Promise<void> {
    this.paused = true;
    this.stopInactivityCheck();
    this.dismissBanner();
    try {
      await this.callbacks.pause();
    } catch (error) {
      logFailure(LOG, 'Automatic pause failed', errorText(error));
      this.paused = false;
      this.lastMeaningfulAt = Date.now();
      this.startInactivityCheck();
    }
  }

  private armPausedTimeout(ms: number): void {
    this.clearPausedTimer();
    this.pausedTimer = setTimeout(() => {
      this.pausedTimer = null;
      void this.callbacks.stop('paused_timeout');
    }, ms);
  }

  private startInactivityCheck(): void {
    this.stopInactivityCheck();
    this.inactivityTimer = setInterval(() => void this.checkInactivity(), INACTIVITY_CHECK_MS);
  }

  private stopInactivityCheck(): void {
    if (this.inactivityTimer) clearInterval(this.inactivityTimer);
    this.inactivityTimer = null;
  }

  private stopCountdown(): void {
    if (this.countdownTimer) clearInterval(this.countdownTimer);
    this.countdownTimer = null;
  }

  private clearPausedTimer(): void {
    if (this.pausedTimer) clearTimeout(this.pausedTimer);
    this.pausedTimer = null;
  }

  private cancelGrace(): void {
    if (this.graceTimer) clearTimeout(this.graceTimer);
    this.graceTimer = null;
  }

  private dismissBanner(): void {
    this.stopCountdown();
    if (!this.bannerShown) return;
    this.bannerShown = false;
    this.countdown = null;
    this.callbacks.hideBanner();
  }

  private clearAllTimers(): void {
    this.stopInactivityCheck();
    this.stopCountdown();
    this.clearPausedTimer();
    this.cancelGrace();
  }
}
