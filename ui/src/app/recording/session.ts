// The page's side of a recording: the state every screen shows, the start,
// pause, resume and stop, the live transcript from `transcript-update`, the
// periodic and final saves, and the rebuild after a reload. Plain TypeScript
// so that the timers and event orders can be tested without rendering.
import { toast } from 'sonner';
import { emit, logFailure, type BridgeEvent } from '../../lib/bridge';
import { subscribe } from '../../lib/bridge/subscription';
import * as native from '../../lib/commands/recording';
import type { HistorySegment, SavedSegment } from '../../lib/commands/recording';
import { getMeeting, type MeetingTranscriptRecord } from '../../lib/commands/meeting';
import { AutoPauseController, type StopReason } from './autoPause';
import { DurationStore } from './durationStore';
import { clockOfSeconds, defaultMeetingName, randomSuffix, streamingLanguage, streamUrl } from './names';

const LOG = '[RecordingState]';

export const START_TIMEOUT_MS = 30000;
export const POLL_MS = 500;
export const BACKUP_CHECK_MS = 500;
export const PERIODIC_SAVE_MS = 60000;
export const SWEEP_MS = 300000;
export const STOP_SAFETY_MS = 45000;
export const VERIFY_ATTEMPTS = 5;
export const VERIFY_WAIT_MS = 500;
export const SETTLE_POLL_MS = 500;
export const SETTLE_MAX_MS = 60000;
export const SETTLE_EXTRA_MS = 2000;
export const STREAM_SAMPLE_RATE = 48000;
export const CLOUD_STATUS_TOAST = 'cloud-transcription-status';

export type MeetingStatus = 'recording' | 'paused' | 'processing' | 'generating_summary' | 'ready' | 'complete' | 'error';

export interface LiveSegment {
  id: string;
  text: string;
  timestamp: string;
  speaker_id: string | null;
  confidence: number;
  audio_start_time: number;
  audio_end_time: number;
  cleanedText?: string;
}

export interface RecordingState {
  isRecording: boolean;
  isStopping: boolean;
  isStarting: boolean;
  stoppingMeetingId: string | null;
  isPaused: boolean;
  isActive: boolean;
  activeRecordingMeetingId: string | null;
  activeRecordingMeetingTitle: string | null;
  transcriptionMode: 'cloud' | 'local' | null;
  meetingStatusById: Record<string, MeetingStatus>;
  liveTranscriptsByMeetingId: Record<string, LiveSegment[]>;
}

export interface AutoPauseBannerState {
  lastMeaningfulTranscriptAt: number | null;
  showAutoPauseBanner: boolean;
  countdownSecondsRemaining: number | null;
  pendingAutoPauseDeadline: number | null;
}

export interface StartRequest {
  micDeviceName?: string | null;
  systemDeviceName?: string | null;
  meetingName?: string | null;
  folderId?: string | null;
}

export interface StreamingCredentials {
  baseUrl: string;
  apiKey: string;
  accessToken: string;
}

export interface SessionDeps {
  /** Translates a catalogue key (messages the session shows). */
  t: (key: string) => string;
  isOnline: () => boolean;
  credentials: () => Promise<StreamingCredentials>;
  /** Hands a finished, saved meeting to the summary; settles when its notes are made or have failed. */
  requestSummary: (meetingId: string) => Promise<void>;
  /** Pushes a meeting to the cloud copy. */
  pushMeeting: (meetingId: string) => Promise<void>;
}

export const IDLE_STATE: RecordingState = {
  isRecording: false,
  isStopping: false,
  isStarting: false,
  stoppingMeetingId: null,
  isPaused: false,
  isActive: false,
  activeRecordingMeetingId: null,
  activeRecordingMeetingTitle: null,
  transcriptionMode: null,
  meetingStatusById: {},
  liveTranscriptsByMeetingId: {},
};

const NO_BANNER: AutoPauseBannerState = {
  lastMeaningfulTranscriptAt: null,
  showAutoPauseBanner: false,
  countdownSecondsRemaining: null,
  pendingAutoPauseDeadline: null,
};

interface TranscriptUpdate {
  meeting_id?: string | null;
  text?: string;
  timestamp?: string;
  speaker_id?: string | null;
  confidence?: number;
  audio_start_time?: number;
  audio_end_time?: number;
  is_partial?: boolean;
}

interface MeetingPayload {
  meeting_id?: string | null;
  meeting_title?: string | null;
  stage?: string;
  source?: string;
}

const sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

function withTimeout<T>(pending: Promise<T>, ms: number, message: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(message)), ms);
    pending.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

export function toSaved(segments: readonly LiveSegment[], firstSequence: number): SavedSegment[] {
  return segments.map((segment, index) => ({
    id: segment.id,
    text: segment.text,
    timestamp: segment.timestamp,
    speaker_id: segment.speaker_id,
    confidence: segment.confidence,
    audio_start_time: segment.audio_start_time,
    audio_end_time: segment.audio_end_time,
    sequence_id: firstSequence + index,
    cleaned_text: segment.cleanedText ?? null,
  }));
}

/**
 * How many live segments of a meeting are already stored. Saved rows carry
 * their position in the live list as sequence number, so the highest one
 * tells where the next save starts even if rows were ever stored twice.
 */
export function storedSegmentCount(rows: readonly MeetingTranscriptRecord[]): number {
  const positions = rows.map((row) => row.sequence_id).filter((id): id is number => typeof id === 'number');
  return positions.length > 0 ? Math.max(...positions) + 1 : rows.length;
}

function historyTimestamp(entry: HistorySegment): string {
  if (entry.display_time) return entry.display_time;
  if (typeof entry.audio_start_time === 'number') return clockOfSeconds(entry.audio_start_time);
  return new Date().toISOString();
}

function fromHistory(entry: HistorySegment, id: string): LiveSegment {
  return {
    id: entry.id || id,
    text: entry.text,
    timestamp: historyTimestamp(entry),
    speaker_id: entry.speaker_id ?? null,
    confidence: entry.confidence ?? 0,
    audio_start_time: entry.audio_start_time ?? 0,
    audio_end_time: entry.audio_end_time ?? 0,
  };
}

export class RecordingSession {
  readonly durations = new DurationStore();
  private state: RecordingState = IDLE_STATE;
  private banner: AutoPauseBannerState = NO_BANNER;
  private isPrivate = false;
  private forceCloudMode = false;
  private readonly listeners = new Set<() => void>();

  // Updated synchronously so that late events compare against the newest values.
  private activeId: string | null = null;
  private stoppingId: string | null = null;
  private generation = 0;
  private startInFlight = false;
  private readonly savedCounts = new Map<string, number>();
  private readonly privateMeetings = new Set<string>();
  private autoPause: AutoPauseController | null = null;

  private pollTimer: ReturnType<typeof setInterval> | null = null;
  private backupTimer: ReturnType<typeof setTimeout> | null = null;
  private safetyTimer: ReturnType<typeof setTimeout> | null = null;
  private saveTimer: ReturnType<typeof setInterval> | null = null;
  private sweepTimer: ReturnType<typeof setInterval> | null = null;
  private unsubscribers: (() => void)[] = [];
  private mounted = false;

  constructor(private readonly deps: SessionDeps) {}

  // ---- what the provider reads ----

  getState = (): RecordingState => this.state;
  getBanner = (): AutoPauseBannerState => this.banner;
  getIsPrivate = (): boolean => this.isPrivate;
  getForceCloudMode = (): boolean => this.forceCloudMode;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }

  private update(change: Partial<RecordingState> | ((state: RecordingState) => Partial<RecordingState>)): void {
    const patch = typeof change === 'function' ? change(this.state) : change;
    this.state = { ...this.state, ...patch };
    this.notify();
  }

  private setBanner(patch: Partial<AutoPauseBannerState>): void {
    this.banner = { ...this.banner, ...patch };
    this.notify();
  }

  setIsPrivate = (value: boolean): void => {
    this.isPrivate = value;
    this.notify();
  };

  setForceCloudMode = (value: boolean): void => {
    this.forceCloudMode = value;
    this.notify();
  };

  setMeetingStatus = (meetingId: string, status: MeetingStatus | 'idle'): void => {
    this.update((state) => {
      const next = { ...state.meetingStatusById };
      if (status === 'idle') delete next[meetingId];
      else next[meetingId] = status;
      return { meetingStatusById: next };
    });
  };

  // ---- life ----

  mount(): () => void {
    this.mounted = true;
    const on = <T>(event: string, handler: (payload: T) => void) =>
      this.unsubscribers.push(
        subscribe<T>(
          event,
          (delivery: BridgeEvent<T>) => handler(delivery.payload ?? ({} as T)),
          (error) => logFailure(LOG, `Failed to listen to ${event}`, error),
        ),
      );
    on<MeetingPayload>('recording-started', (p) => this.onRecordingStarted(p));
    on<MeetingPayload>('recording-stopped', (p) => void this.onRecordingStopped(p));
    on<unknown>('recording-save-failed', () =>
      toast.error(this.deps.t('recording.audioSaveFailed'), { description: this.deps.t('recording.audioSaveFailedDescription') }),
    );
    on<TranscriptUpdate>('transcript-update', (p) => this.onTranscriptUpdate(p));
    on<unknown>('meeting-audio-ended', () => this.autoPause?.onMeetingAudioEnded());
    on<unknown>('meeting-detected', () => this.autoPause?.onMeetingAudioResumed());
    on<unknown>('cloud-transcription-failed', () => this.onCloudTranscriptionFailed());
    on<unknown>('cloud-transcription-reconnecting', () =>
      toast.warning(this.deps.t('recording.reconnecting'), {
        id: CLOUD_STATUS_TOAST,
        description: this.deps.t('recording.reconnectingDescription'),
        duration: 20000,
      }),
    );
    on<unknown>('cloud-transcription-restored', () =>
      toast.success(this.deps.t('recording.restored'), { id: CLOUD_STATUS_TOAST, duration: 3000, description: undefined }),
    );
    on<MeetingPayload>('recording-paused', (p) => this.onPausedOrResumed(p, true));
    on<MeetingPayload>('recording-resumed', (p) => this.onPausedOrResumed(p, false));
    on<MeetingPayload>('recording-shutdown-progress', (p) => this.onShutdownProgress(p));
    on<MeetingPayload>('recording-error', (p) => this.onRecordingError(p));
    on<MeetingPayload>('summary-completed', (p) => this.onSummaryCompleted(p));
    on<unknown>('recording-state-reset', () => this.onStateReset());

    this.saveTimer = setInterval(() => void this.periodicSave(), PERIODIC_SAVE_MS);
    this.sweepTimer = setInterval(() => this.sweepStatuses(), SWEEP_MS);
    void this.rehydrate();
    return () => this.unmount();
  }

  private unmount(): void {
    this.mounted = false;
    for (const unsubscribe of this.unsubscribers) unsubscribe();
    this.unsubscribers = [];
    this.stopPoll();
    for (const timer of [this.saveTimer, this.sweepTimer]) if (timer) clearInterval(timer);
    for (const timer of [this.backupTimer, this.safetyTimer]) if (timer) clearTimeout(timer);
    this.saveTimer = this.sweepTimer = this.backupTimer = this.safetyTimer = null;
    this.dropAutoPause();
  }

  // ---- start ----

  startRecording = async (request: StartRequest = {}): Promise<void> => {
    if (this.startInFlight) throw new Error('A recording session is already starting. Please wait.');
    if (this.state.activeRecordingMeetingId || this.state.isStopping)
      throw new Error('A recording session is still active. Please wait for it to finish.');
    this.startInFlight = true;
    this.update({ isStarting: true });
    const generation = ++this.generation;
    const activeBefore = this.activeId;
    try {
      const meetingName = request.meetingName || defaultMeetingName();
      const online = this.deps.isOnline();
      const isPrivate = online ? this.isPrivate : true;
      await this.readLanguage();
      void native.setLocalRecording(false).catch(() => {});
      await native.setCloudTranscriptionFlag(true);
      this.update({ isRecording: true, isActive: true, activeRecordingMeetingTitle: meetingName });
      let answer: native.RecordingStartResult;
      try {
        answer = await withTimeout(
          native.startRecordingWithDevices({
            micDeviceName: request.micDeviceName ?? null,
            systemDeviceName: request.systemDeviceName ?? null,
            meetingName,
            isPrivate,
            folderId: request.folderId ?? null,
          }),
          START_TIMEOUT_MS,
          'Recording start timed out. The app may need to be restarted.',
        );
      } catch (error) {
        this.rollBackStart(activeBefore);
        throw error;
      }
      const meetingId = answer.meeting_id;
      this.activeId = meetingId;
      this.savedCounts.set(meetingId, 0);
      if (isPrivate) this.privateMeetings.add(meetingId);
      void this.setUpStreaming(meetingId, generation, isPrivate);
      this.update((state) => ({
        isRecording: true,
        isActive: true,
        activeRecordingMeetingId: meetingId,
        activeRecordingMeetingTitle: answer.meeting_title,
        meetingStatusById: { ...state.meetingStatusById, [meetingId]: 'recording' },
        liveTranscriptsByMeetingId: {
          ...state.liveTranscriptsByMeetingId,
          [meetingId]: state.liveTranscriptsByMeetingId[meetingId] ?? [],
        },
        transcriptionMode: 'cloud',
      }));
      this.startPoll();
      this.backupTimer = setTimeout(() => void this.backupCheck(), BACKUP_CHECK_MS);
    } finally {
      this.startInFlight = false;
      this.update({ isStarting: false });
    }
  };

  private rollBackStart(activeBefore: string | null): void {
    if (this.activeId && this.activeId !== activeBefore) return;
    void native.setCloudTranscriptionFlag(false).catch(() => {});
    this.update({ isRecording: false, isActive: false, activeRecordingMeetingId: null, activeRecordingMeetingTitle: null });
  }

  private async readLanguage(): Promise<string> {
    try {
      return (await native.getLanguagePreference()) ?? 'en';
    } catch {
      return 'en';
    }
  }

  private async backupCheck(): Promise<void> {
    this.backupTimer = null;
    try {
      const status = await native.getRecordingStateExtended();
      const id = status.meeting_id;
      if (!status.is_recording || !id || this.state.activeRecordingMeetingId === id) return;
      this.activeId = id;
      this.update((state) => ({
        isRecording: true,
        activeRecordingMeetingId: id,
        meetingStatusById: { ...state.meetingStatusById, [id]: 'recording' },
      }));
    } catch (error) {
      logFailure(LOG, 'Backup check after the start failed', error);
    }
  }

  /** Connects the live transcription of a meeting; never stops the recording. */
  private async setUpStreaming(meetingId: string, generation: number, isPrivate: boolean): Promise<void> {
    const rememberCloud = () => {
      this.update({ transcriptionMode: 'cloud' });
      void native.setMeetingTranscriptionMode(meetingId, 'cloud').catch(() => {});
    };
    if (isPrivate) {
      // A private meeting stays on this device: nothing is streamed.
      toast.info(this.deps.t('recording.privateNoLiveTranscript'), {
        id: CLOUD_STATUS_TOAST,
        description: this.deps.t('recording.privateNoLiveTranscriptDescription'),
      });
      return;
    }
    const language = streamingLanguage(await this.readLanguage());
    let credentials: StreamingCredentials;
    try {
      credentials = await this.deps.credentials();
    } catch (error) {
      logFailure(LOG, 'Failed to read the streaming credentials', error);
      credentials = { baseUrl: '', apiKey: '', accessToken: '' };
    }
    if (!credentials.baseUrl || !credentials.apiKey || !credentials.accessToken) {
      rememberCloud();
      toast.info(this.deps.t('recording.signInForTranscription'), {
        id: CLOUD_STATUS_TOAST,
        description: this.deps.t('recording.signInForTranscriptionDescription'),
      });
      return;
    }
    if (this.generation !== generation) return;
    try {
      await native.startCloudStreaming({
        url: streamUrl(credentials.baseUrl, meetingId),
        api_key: credentials.apiKey,
        jwt: credentials.accessToken,
        meeting_id: meetingId,
        language,
        source_sample_rate: STREAM_SAMPLE_RATE,
      });
    } catch (error) {
      logFailure(LOG, 'Cloud streaming could not start', error);
      rememberCloud();
      this.showLiveTranscriptionStopped(meetingId, 'recording.cloudUnavailable', 'recording.cloudUnavailableDescription');
      return;
    }
    if (this.generation !== generation) {
      void native.stopCloudStreaming().catch(() => {});
      return;
    }
    void native.setCloudTranscriptionFlag(true).catch(() => {});
    rememberCloud();
    // A retry that connects takes its warning away.
    toast.dismiss(CLOUD_STATUS_TOAST);
  }

  /** The warning that live transcription stopped while the audio goes on, with a retry. */
  private showLiveTranscriptionStopped(meetingId: string, titleKey: string, descriptionKey: string): void {
    toast.warning(this.deps.t(titleKey), {
      id: CLOUD_STATUS_TOAST,
      description: this.deps.t(descriptionKey),
      duration: Infinity,
      action: {
        label: this.deps.t('recording.retryLiveTranscription'),
        onClick: () => {
          if (this.activeId !== meetingId || this.state.isStopping) return;
          void this.setUpStreaming(meetingId, this.generation, this.privateMeetings.has(meetingId));
        },
      },
    });
  }

  private onCloudTranscriptionFailed(): void {
    void native.setCloudTranscriptionFlag(false).catch(() => {});
    this.update({ transcriptionMode: 'local' });
    const meetingId = this.activeId;
    if (!meetingId) return;
    this.showLiveTranscriptionStopped(meetingId, 'recording.liveTranscriptionStopped', 'recording.liveTranscriptionStoppedDescription');
  }

  // ---- poll ----

  private startPoll(): void {
    this.stopPoll();
    this.pollTimer = setInterval(() => void this.poll(), POLL_MS);
  }

  private stopPoll(): void {
    if (this.pollTimer) clearInterval(this.pollTimer);
    this.pollTimer = null;
  }

  private async poll(): Promise<void> {
    try {
      const status = await native.getRecordingStateExtended();
      if (!this.state.isStopping && this.state.isRecording && status.is_recording)
        this.durations.set(status.recording_duration ?? null, status.active_duration ?? null);
    } catch (error) {
      logFailure(LOG, 'Recording state poll failed', error);
    }
  }

  // ---- transcript and saves ----

  private onTranscriptUpdate(payload: TranscriptUpdate): void {
    const meetingId = payload.meeting_id || this.activeId;
    if (!meetingId) {
      console.warn(`${LOG} transcript-update without a meeting, dropped`);
      return;
    }
    const segment: LiveSegment = {
      id: `${meetingId}-${Date.now()}-${randomSuffix()}`,
      text: payload.text ?? '',
      timestamp: payload.timestamp ?? new Date().toISOString(),
      speaker_id: payload.speaker_id ?? null,
      confidence: payload.confidence ?? 0,
      audio_start_time: payload.audio_start_time ?? 0,
      audio_end_time: payload.audio_end_time ?? 0,
    };
    this.update((state) => ({
      liveTranscriptsByMeetingId: {
        ...state.liveTranscriptsByMeetingId,
        [meetingId]: [...(state.liveTranscriptsByMeetingId[meetingId] ?? []), segment],
      },
    }));
    this.autoPause?.onTranscriptUpdate(payload);
  }

  /**
   * The number of the meeting's live segments already stored. A recording
   * rebuilt after a reload does not know it: it is read from the stored
   * meeting (and asked again by the next save when that read fails).
   */
  private async savedCountOf(meetingId: string): Promise<number> {
    const known = this.savedCounts.get(meetingId);
    if (known !== undefined) return known;
    const stored = storedSegmentCount((await getMeeting(meetingId)).transcripts ?? []);
    if (!this.savedCounts.has(meetingId)) this.savedCounts.set(meetingId, stored);
    return this.savedCounts.get(meetingId)!;
  }

  /** Saves the active meeting's segments beyond its saved count; failures reach the caller. */
  private async saveNewSegments(): Promise<void> {
    const meetingId = this.activeId;
    if (!meetingId) return;
    const saved = await this.savedCountOf(meetingId);
    const live = this.state.liveTranscriptsByMeetingId[meetingId] ?? [];
    if (live.length <= saved) return;
    await native.saveTranscript(meetingId, toSaved(live.slice(saved), saved));
    this.savedCounts.set(meetingId, live.length);
  }

  private async periodicSave(): Promise<void> {
    const { isRecording, isPaused, isStopping } = this.state;
    if (!isRecording || isPaused || isStopping) return;
    try {
      await this.saveNewSegments();
    } catch (error) {
      logFailure(LOG, 'Periodic transcript save failed', error);
    }
  }

  // ---- pause and resume ----

  pauseRecording = async (): Promise<void> => {
    const { isRecording, isPaused, isStopping } = this.state;
    if (!isRecording || isPaused || isStopping) return;
    const meetingId = this.activeId;
    if (!meetingId) {
      console.error(`${LOG} Pause without an active meeting`);
      return;
    }
    try {
      await this.saveNewSegments();
      await native.pauseRecording();
      await native.setPausedState({ meeting_id: meetingId, paused_at: Date.now() });
    } catch (error) {
      logFailure(LOG, 'Pause failed', error);
      throw error;
    }
  };

  resumeRecording = async (): Promise<void> => {
    const { isRecording, isPaused, isStopping } = this.state;
    if (!isRecording || !isPaused || isStopping) return;
    try {
      await native.resumeRecording();
      await native.setPausedState(null);
    } catch (error) {
      logFailure(LOG, 'Resume failed', error);
      throw error;
    }
  };

  // ---- stop ----

  stopRecording = async (): Promise<void> => {
    if (this.backupTimer) clearTimeout(this.backupTimer);
    this.backupTimer = null;
    if (this.state.isStopping) return;
    const meetingId = this.activeId ?? this.state.activeRecordingMeetingId;
    if (!meetingId || !this.state.isRecording) console.warn(`${LOG} Stop without a known active recording`);
    if (this.isPrivate) this.setIsPrivate(false);
    void native.setLocalRecording(false).catch(() => {});
    this.stopPoll();
    this.stoppingId = meetingId;
    const generation = ++this.generation;
    this.update({ isStopping: true, stoppingMeetingId: meetingId, activeRecordingMeetingId: null, transcriptionMode: null });
    this.safetyTimer = setTimeout(() => {
      this.safetyTimer = null;
      if (this.state.isStopping) this.backToRecording(meetingId);
    }, STOP_SAFETY_MS);
    void native.stopCloudStreaming().catch((error: unknown) => logFailure(LOG, 'Failed to stop cloud streaming', error));
    toast.dismiss(CLOUD_STATUS_TOAST);
    try {
      try {
        await native.stopRecording();
      } finally {
        if (this.generation === generation)
          void native
            .setCloudTranscriptionFlag(false)
            .catch((error: unknown) => logFailure(LOG, 'Failed to clear the cloud transcription flag', error));
      }
      const outcome = await this.verifyStopped(meetingId);
      if (outcome === 'unconfirmed') throw new Error('Backend still shows recording after stop');
      this.confirmStopped(outcome === 'newer');
    } catch (error) {
      logFailure(LOG, 'Stop failed', error);
      let stillRecording = true;
      try {
        stillRecording = (await native.getRecordingState()).is_recording;
      } catch (readError) {
        logFailure(LOG, 'Failed to read the recording state after a failed stop', readError);
      }
      if (stillRecording) this.backToRecording(meetingId);
      else this.confirmStopped(false);
    } finally {
      if (this.safetyTimer) clearTimeout(this.safetyTimer);
      this.safetyTimer = null;
    }
  };

  private async verifyStopped(meetingId: string | null): Promise<'stopped' | 'newer' | 'unconfirmed'> {
    for (let attempt = 0; attempt < VERIFY_ATTEMPTS; attempt++) {
      await sleep(VERIFY_WAIT_MS);
      try {
        const status = await native.getRecordingState();
        if (!status.is_recording) return 'stopped';
        if (status.meeting_id && status.meeting_id !== meetingId) return 'newer';
      } catch (error) {
        logFailure(LOG, 'Stop verification read failed', error);
      }
    }
    return 'unconfirmed';
  }

  private confirmStopped(newerRecording: boolean): void {
    void native.setPausedState(null).catch((error: unknown) => logFailure(LOG, 'Failed to clear the paused state', error));
    if (newerRecording) this.update({ isStopping: false, stoppingMeetingId: null });
    else this.update({ isRecording: false, isStopping: false, isPaused: false, isActive: false, stoppingMeetingId: null });
    this.stoppingId = null;
  }

  private backToRecording(meetingId: string | null): void {
    this.update((state) => ({
      isStopping: false,
      stoppingMeetingId: null,
      activeRecordingMeetingId: state.activeRecordingMeetingId ?? meetingId,
    }));
    this.stoppingId = null;
    this.startPoll();
  }

  // ---- events ----

  private onRecordingStarted(payload: MeetingPayload): void {
    const meetingId = payload.meeting_id;
    if (!meetingId) return;
    this.activeId = meetingId;
    if (!this.savedCounts.has(meetingId)) this.savedCounts.set(meetingId, 0);
    this.update((state) => ({
      liveTranscriptsByMeetingId: { ...state.liveTranscriptsByMeetingId, [meetingId]: state.liveTranscriptsByMeetingId[meetingId] ?? [] },
      isRecording: true,
      isActive: true,
      isStopping: false,
      isPaused: false,
      activeRecordingMeetingId: meetingId,
      activeRecordingMeetingTitle: payload.meeting_title ?? state.activeRecordingMeetingTitle,
      meetingStatusById: { ...state.meetingStatusById, [meetingId]: 'recording' },
    }));
    this.durations.reset();
    this.startPoll();
    void this.buildAutoPause().then((controller) => controller?.startMonitoring());
  }

  private meetingOf(payload: MeetingPayload, event: string): string | null {
    const meetingId = payload.meeting_id || this.activeId;
    if (!meetingId) console.warn(`${LOG} ${event} without a meeting`);
    return meetingId ?? null;
  }

  private onPausedOrResumed(payload: MeetingPayload, paused: boolean): void {
    const meetingId = this.meetingOf(payload, paused ? 'recording-paused' : 'recording-resumed');
    if (!meetingId) return;
    this.update((state) => ({
      isPaused: paused,
      isActive: !paused,
      meetingStatusById: { ...state.meetingStatusById, [meetingId]: paused ? 'paused' : 'recording' },
    }));
    if (paused) this.autoPause?.onRecordingPaused();
    else this.autoPause?.onRecordingResumed();
  }

  private onShutdownProgress(payload: MeetingPayload): void {
    const meetingId = this.meetingOf(payload, 'recording-shutdown-progress');
    if (!meetingId) return;
    const stage = payload.stage;
    if (stage === 'processing_transcripts' || stage === 'unloading_model' || stage === 'finalizing') {
      this.update((state) => ({ isStopping: false, meetingStatusById: { ...state.meetingStatusById, [meetingId]: 'processing' } }));
    } else if (stage === 'complete') {
      this.update({ isStopping: false });
    }
  }

  private onRecordingError(payload: MeetingPayload): void {
    const meetingId = this.meetingOf(payload, 'recording-error');
    this.stopPoll();
    this.update((state) => ({
      isRecording: false,
      isStopping: false,
      isPaused: false,
      isActive: false,
      meetingStatusById: meetingId ? { ...state.meetingStatusById, [meetingId]: 'error' } : state.meetingStatusById,
    }));
  }

  private onStateReset(): void {
    this.activeId = null;
    this.stoppingId = null;
    this.stopPoll();
    this.update({
      isRecording: false,
      isActive: false,
      isPaused: false,
      isStopping: false,
      activeRecordingMeetingId: null,
      activeRecordingMeetingTitle: null,
      transcriptionMode: 'local',
    });
  }

  private onSummaryCompleted(payload: MeetingPayload): void {
    const meetingId = payload.meeting_id;
    if (!meetingId) return;
    this.setMeetingStatus(meetingId, 'ready');
    if (this.deps.isOnline())
      this.deps.pushMeeting(meetingId).catch((error: unknown) => logFailure(LOG, 'Cloud push after the summary failed', error));
  }

  private sweepStatuses(): void {
    const entries = Object.entries(this.state.meetingStatusById);
    const kept = entries.filter(([, status]) => status !== 'complete' && status !== 'error');
    if (kept.length !== entries.length) this.update({ meetingStatusById: Object.fromEntries(kept) });
  }

  // ---- saving after the stop ----

  private async onRecordingStopped(payload: MeetingPayload): Promise<void> {
    const meetingId = payload.meeting_id ?? this.stoppingId ?? this.activeId;
    if (!meetingId) return;
    const stopping = this.stoppingId;
    if (stopping && meetingId !== stopping) return;
    if (!stopping && meetingId !== this.activeId) return;
    this.update({ isPaused: false, isActive: false });
    this.stopPoll();
    this.dropAutoPause();

    await this.waitForTranscription();
    await sleep(SETTLE_EXTRA_MS);

    let live = this.state.liveTranscriptsByMeetingId[meetingId] ?? [];
    if (live.length === 0) live = await this.historyFallback();
    let saved = 0;
    try {
      saved = await this.savedCountOf(meetingId);
    } catch (error) {
      // Saving a passage twice is better than losing the rest of the meeting.
      logFailure(LOG, 'Failed to read what is already stored; saving the whole transcript', error);
    }
    const fresh = live.slice(saved);
    this.savedCounts.delete(meetingId);
    let failed = false;
    if (fresh.length > 0) {
      try {
        await native.saveTranscript(meetingId, toSaved(fresh, saved), true);
        if (this.deps.isOnline())
          this.deps.pushMeeting(meetingId).catch((error: unknown) => logFailure(LOG, 'Cloud push after the save failed', error));
        this.setMeetingStatus(meetingId, 'processing');
      } catch (error) {
        logFailure(LOG, 'Final transcript save failed', error);
        failed = true;
      }
    } else {
      this.setMeetingStatus(meetingId, live.length > 0 ? 'processing' : 'complete');
      await native.saveTranscript(meetingId, [], true).catch((error: unknown) => logFailure(LOG, 'Finalising save failed', error));
    }
    const wasActive = this.activeId === meetingId;
    if (wasActive) this.activeId = null;
    this.update((state) => {
      const lists = { ...state.liveTranscriptsByMeetingId };
      delete lists[meetingId];
      const clear = state.activeRecordingMeetingId === meetingId || (wasActive && state.activeRecordingMeetingId === null);
      return {
        liveTranscriptsByMeetingId: lists,
        ...(clear ? { activeRecordingMeetingId: null, activeRecordingMeetingTitle: null } : {}),
      };
    });
    emit('meeting-transcripts-saved', { meeting_id: meetingId }).catch((error: unknown) =>
      logFailure(LOG, 'Failed to announce the saved transcript', error),
    );
    if (failed) {
      this.setMeetingStatus(meetingId, 'error');
      return;
    }
    // The summary is asked for here, so it is made whether or not the meeting page is still open.
    // A private meeting goes the same way: the core leaves the cloud service out of its summary.
    this.privateMeetings.delete(meetingId);
    if (live.length > 0)
      this.deps.requestSummary(meetingId).then(
        () => this.setMeetingStatus(meetingId, 'ready'),
        (error: unknown) => {
          logFailure(LOG, 'Summary request failed', error);
          this.setMeetingStatus(meetingId, 'error');
        },
      );
  }

  private async waitForTranscription(): Promise<void> {
    const deadline = Date.now() + SETTLE_MAX_MS;
    while (Date.now() < deadline) {
      try {
        const status = await native.getTranscriptionStatus();
        const queueEmpty = (status.chunks_in_queue ?? 0) === 0;
        if (queueEmpty && (!status.is_processing || (status.last_activity_ms ?? 0) > 8000)) return;
      } catch (error) {
        logFailure(LOG, 'Transcription status read failed', error);
        return;
      }
      await sleep(SETTLE_POLL_MS);
    }
  }

  private async historyFallback(): Promise<LiveSegment[]> {
    try {
      const history = await native.getTranscriptHistory();
      return history
        .map((entry, index) => ({ entry, index }))
        .filter(({ entry }) => (entry.text ?? '').trim() !== '')
        .map(({ entry, index }) => fromHistory(entry, `fallback-${index}`));
    } catch (error) {
      logFailure(LOG, 'Transcript history fallback failed', error);
      return [];
    }
  }

  // ---- automatic pause ----

  private async buildAutoPause(): Promise<AutoPauseController | null> {
    let settings: native.AutoPauseSettingsRecord | null = null;
    try {
      settings = await native.getAutoPauseSettings();
    } catch (error) {
      logFailure(LOG, 'Failed to read the auto-pause settings', error);
      return null;
    }
    if (!this.mounted) return null;
    this.autoPause?.stopMonitoring();
    this.autoPause = new AutoPauseController(settings, {
      showBanner: () => this.setBanner({ showAutoPauseBanner: true, countdownSecondsRemaining: 10 }),
      hideBanner: () => this.setBanner({ showAutoPauseBanner: false, countdownSecondsRemaining: null }),
      tick: (seconds) => this.setBanner({ countdownSecondsRemaining: seconds }),
      pause: () => this.pauseRecording(),
      resume: () => this.resumeRecording(),
      stop: (reason: StopReason) => {
        console.info(`${LOG} Automatic stop: ${reason}`);
        return this.stopRecording();
      },
    });
    return this.autoPause;
  }

  private dropAutoPause(): void {
    this.autoPause?.stopMonitoring();
    this.autoPause = null;
    this.banner = NO_BANNER;
    this.notify();
  }

  handleAutoPauseKeepRecording = (): Promise<void> => this.autoPause?.handleKeepRecording() ?? Promise.resolve();
  handleAutoPauseStopNow = (): Promise<void> => this.autoPause?.handleStopNow() ?? Promise.resolve();

  // ---- rebuild after a reload ----

  private async rehydrate(): Promise<void> {
    let status: native.ExtendedRecordingStatus;
    try {
      status = await native.getRecordingStateExtended();
    } catch (error) {
      logFailure(LOG, 'Failed to read the recording state at start', error);
      return;
    }
    const meetingId = status.meeting_id;
    if (!status.is_recording || !meetingId || !this.mounted) return;
    this.activeId = meetingId;
    let live: LiveSegment[] = [];
    try {
      const history = await native.getTranscriptHistory();
      live = history.map((entry, index) => fromHistory(entry, `rehydrated-${Date.now()}-${index}-${randomSuffix()}`));
    } catch (error) {
      logFailure(LOG, 'Failed to read the transcript history at start', error);
    }
    if (!this.state.isRecording) {
      this.update((state) => ({
        isRecording: true,
        isPaused: status.is_paused,
        isActive: status.is_active,
        activeRecordingMeetingId: meetingId,
        activeRecordingMeetingTitle: null,
        liveTranscriptsByMeetingId: { ...state.liveTranscriptsByMeetingId, [meetingId]: live },
        meetingStatusById: { ...state.meetingStatusById, [meetingId]: 'recording' },
      }));
      this.durations.set(status.recording_duration ?? null, status.active_duration ?? null);
    }
    this.startPoll();
    // Segments saved before the reload are in the store already.
    await this.savedCountOf(meetingId).catch((error: unknown) =>
      logFailure(LOG, 'Failed to read the stored transcript at start; the next save asks again', error),
    );
    const controller = await this.buildAutoPause();
    if (!controller) return;
    if (status.is_paused) {
      const { shouldStop } = await controller.syncPausedState(meetingId, true);
      if (shouldStop) await this.stopRecording();
    } else {
      controller.startMonitoring();
    }
  }
}
