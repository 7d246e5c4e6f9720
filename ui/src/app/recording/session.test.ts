import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeCore } from '../../lib/bridge/transports/fake';
import { installFakeCore } from '../../test/fakeCore';
import { RecordingSession, storedSegmentCount, type SessionDeps, type StreamingCredentials } from './session';

vi.mock('sonner', () => {
  const toast = Object.assign(vi.fn(), {
    error: vi.fn(),
    warning: vi.fn(),
    info: vi.fn(),
    success: vi.fn(),
    dismiss: vi.fn(),
    custom: vi.fn(),
  });
  return { toast };
});

const SIGNED_IN: StreamingCredentials = { baseUrl: 'https://api.example.test/', apiKey: 'pk', accessToken: 'jwt' };

interface NativeRecording {
  recording: boolean;
  paused: boolean;
  meetingId: string | null;
}

/** A fake core whose recording commands keep a small native recording state. */
function recordingCore(options: { startAnswer?: () => Promise<unknown> } = {}) {
  const core = installFakeCore();
  const native: NativeRecording = { recording: false, paused: false, meetingId: null };
  let next = 1;
  const ok = () => null;
  core
    .handle('set_local_recording', ok)
    .handle('set_cloud_transcription_flag', ok)
    .handle('set_meeting_transcription_mode', ok)
    .handle('get_language_preference', () => 'de-DE')
    .handle('start_cloud_streaming', ok)
    .handle('stop_cloud_streaming', ok)
    .handle('set_paused_state', ok)
    .handle('get_auto_pause_settings', () => ({ enabled: false }))
    .handle('get_transcript_history', () => [])
    .handle('get_transcription_status', () => ({ is_processing: false, chunks_in_queue: 0 }))
    .handle('api_save_transcript', ok)
    .handle('start_recording_with_devices_and_meeting', (args) => {
      if (options.startAnswer) return options.startAnswer();
      const id = `meeting-${next++}`;
      Object.assign(native, { recording: true, paused: false, meetingId: id });
      return { meeting_id: id, meeting_title: args.meetingName };
    })
    .handle('stop_recording', () => {
      Object.assign(native, { recording: false, paused: false });
      // The core announces the stop before the command answers.
      core.emit('recording-stopped', { meeting_id: native.meetingId });
      return null;
    })
    .handle('pause_recording', () => {
      native.paused = true;
      return null;
    })
    .handle('resume_recording', () => {
      native.paused = false;
      return null;
    })
    .handle('get_recording_state', () => ({
      is_recording: native.recording,
      is_paused: native.paused,
      meeting_id: native.meetingId,
    }))
    .handle('get_recording_state_extended', () => ({
      is_recording: native.recording,
      is_paused: native.paused,
      is_active: native.recording && !native.paused,
      meeting_id: native.recording ? native.meetingId : null,
      recording_duration: native.recording ? 12 : null,
      active_duration: native.recording ? 10 : null,
    }));
  return { core, native };
}

function makeSession(overrides: Partial<SessionDeps> = {}) {
  const deps: SessionDeps = {
    t: (key) => key,
    isOnline: () => true,
    credentials: async () => SIGNED_IN,
    requestSummary: vi.fn(async () => {}),
    pushMeeting: vi.fn(async () => {}),
    ...overrides,
  };
  const session = new RecordingSession(deps);
  const unmount = session.mount();
  return { session, deps, unmount };
}

const turn = (core: FakeCore, text: string, speaker = 'A', meetingId?: string) =>
  core.emit('transcript-update', {
    meeting_id: meetingId,
    text,
    timestamp: '00:00:01',
    speaker_id: speaker,
    confidence: 0.9,
    audio_start_time: 1,
    audio_end_time: 2,
  });

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.clearAllMocks();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('starting a recording', () => {
  it('starts natively, then streams with the meeting address and the normalised language', async () => {
    const { core } = recordingCore();
    const { session } = makeSession();
    await session.startRecording({ meetingName: 'Weekly' });
    await flush();
    const state = session.getState();
    expect(state).toMatchObject({
      isRecording: true,
      isActive: true,
      activeRecordingMeetingId: 'meeting-1',
      activeRecordingMeetingTitle: 'Weekly',
      transcriptionMode: 'cloud',
    });
    expect(state.meetingStatusById['meeting-1']).toBe('recording');
    expect(core.callsOf('start_recording_with_devices_and_meeting')[0].args).toEqual({
      micDeviceName: null,
      systemDeviceName: null,
      meetingName: 'Weekly',
      isPrivate: false,
      folderId: null,
    });
    expect(core.callsOf('start_cloud_streaming')[0].args.config).toEqual({
      url: 'wss://api.example.test/api/v1/meetings/meeting-1/transcribe/stream',
      api_key: 'pk',
      jwt: 'jwt',
      meeting_id: 'meeting-1',
      language: 'de',
      source_sample_rate: 48000,
    });
  });

  it('refuses a second start while the first waits, and one while a recording is active', async () => {
    let answer!: (value: unknown) => void;
    const { core } = recordingCore({ startAnswer: () => new Promise((done) => (answer = done)) });
    const { session } = makeSession();
    const first = session.startRecording();
    await expect(session.startRecording()).rejects.toThrow('A recording session is already starting. Please wait.');
    await flush();
    answer({ meeting_id: 'm1', meeting_title: 'One' });
    await first;
    expect(session.getState().activeRecordingMeetingId).toBe('m1');
    await expect(session.startRecording()).rejects.toThrow(
      'A recording session is still active. Please wait for it to finish.',
    );
    expect(core.callsOf('start_recording_with_devices_and_meeting')).toHaveLength(1);
  });

  it('rolls back after the 30 s start time-out; a later recording-started shows the recording again', async () => {
    const { core } = recordingCore({ startAnswer: () => new Promise(() => {}) });
    const { session } = makeSession();
    const start = session.startRecording();
    const failure = expect(start).rejects.toThrow('Recording start timed out. The app may need to be restarted.');
    await vi.advanceTimersByTimeAsync(30000);
    await failure;
    expect(session.getState()).toMatchObject({ isRecording: false, isActive: false, isStarting: false });
    expect(core.callsOf('set_cloud_transcription_flag').at(-1)?.args).toEqual({ active: false });
    core.emit('recording-started', { meeting_id: 'late', meeting_title: 'Late' });
    expect(session.getState()).toMatchObject({ isRecording: true, activeRecordingMeetingId: 'late' });
  });

  it('fails before touching the state when the transcription route cannot be set', async () => {
    const { core } = recordingCore();
    core.handle('set_cloud_transcription_flag', () => {
      throw new Error('route refused');
    });
    const { session } = makeSession();
    await expect(session.startRecording()).rejects.toThrow('route refused');
    expect(session.getState().isRecording).toBe(false);
    expect(core.callsOf('start_recording_with_devices_and_meeting')).toHaveLength(0);
  });

  it.each([
    ['signed out', { credentials: async () => ({ baseUrl: '', apiKey: 'pk', accessToken: '' }) }, 'recording.signInForTranscription', false],
    ['private', {}, 'recording.privateNoLiveTranscript', true],
    ['offline', { isOnline: () => false }, 'recording.privateNoLiveTranscript', true],
  ])('records without streaming when %s', async (_case, deps, message, sentPrivate) => {
    const { core } = recordingCore();
    const { session } = makeSession(deps as Partial<SessionDeps>);
    if (_case === 'private') session.setIsPrivate(true);
    await session.startRecording();
    await flush();
    expect(session.getState().isRecording).toBe(true);
    expect(core.callsOf('start_recording_with_devices_and_meeting')[0].args.isPrivate).toBe(sentPrivate);
    expect(core.callsOf('start_cloud_streaming')).toHaveLength(0);
    expect(toast.info).toHaveBeenCalledWith(message, expect.anything());
  });

  it('a failed connect warns that live transcription is unavailable and keeps recording', async () => {
    const { core } = recordingCore();
    core.handle('start_cloud_streaming', () => {
      throw new Error('connect refused');
    });
    const { session } = makeSession();
    await session.startRecording();
    await flush();
    expect(session.getState().isRecording).toBe(true);
    expect(toast.warning).toHaveBeenCalledWith('recording.cloudUnavailable', expect.objectContaining({ id: 'cloud-transcription-status' }));
  });

  it('a stop during the streaming set-up leaves no session open and the flag false', async () => {
    const { core } = recordingCore();
    let connected!: () => void;
    core.handle('start_cloud_streaming', () => new Promise<null>((done) => (connected = () => done(null))));
    const { session } = makeSession();
    await session.startRecording();
    await flush();
    const stop = session.stopRecording();
    await flush();
    connected();
    await vi.advanceTimersByTimeAsync(3000);
    await stop;
    expect(core.callsOf('stop_cloud_streaming').length).toBeGreaterThanOrEqual(2);
    expect(core.callsOf('set_cloud_transcription_flag').at(-1)?.args).toEqual({ active: false });
    expect(session.getState()).toMatchObject({ isRecording: false, isStopping: false });
  });
});

describe('the state from native events', () => {
  it('follows pause, resume, shutdown stages, errors and a reset', async () => {
    const { core } = recordingCore();
    const { session } = makeSession();
    core.emit('recording-started', { meeting_id: 'm', meeting_title: 'T' });
    const status = () => session.getState().meetingStatusById.m;
    core.emit('recording-paused', {});
    expect(session.getState()).toMatchObject({ isPaused: true, isActive: false });
    expect(status()).toBe('paused');
    core.emit('recording-resumed', { meeting_id: 'm' });
    expect(session.getState()).toMatchObject({ isPaused: false, isActive: true });
    expect(status()).toBe('recording');
    core.emit('recording-shutdown-progress', { meeting_id: 'm', stage: 'stopping_audio' });
    expect(status()).toBe('recording');
    core.emit('recording-shutdown-progress', { meeting_id: 'm', stage: 'finalizing' });
    expect(status()).toBe('processing');
    core.emit('recording-error', {});
    expect(session.getState()).toMatchObject({ isRecording: false, isActive: false, activeRecordingMeetingId: 'm' });
    expect(status()).toBe('error');
    core.emit('recording-state-reset', null);
    expect(session.getState()).toMatchObject({ activeRecordingMeetingId: null, transcriptionMode: 'local' });
  });

  it('polls the durations every 500 ms into the duration store only', async () => {
    const { native } = recordingCore();
    const { session } = makeSession();
    await session.startRecording();
    await flush();
    expect(session.durations.get().activeDuration).toBeNull();
    const renders = vi.fn();
    session.subscribe(renders);
    await vi.advanceTimersByTimeAsync(500);
    expect(session.durations.get()).toEqual({ recordingDuration: 12, activeDuration: 10 });
    await vi.advanceTimersByTimeAsync(2000);
    expect(renders).not.toHaveBeenCalled();
    expect(native.recording).toBe(true);
  });

  it('warns that live transcription stopped on a streaming failure, with a retry that reconnects', async () => {
    const { core } = recordingCore();
    const { session } = makeSession();
    await session.startRecording();
    await flush();
    core.emit('cloud-transcription-failed', { reason: 'gone' });
    expect(session.getState().isRecording).toBe(true);
    const [title, options] = vi.mocked(toast.warning).mock.calls.at(-1)!;
    expect(title).toBe('recording.liveTranscriptionStopped');
    const action = (options as unknown as { action: { onClick: () => void } }).action;
    action.onClick();
    await flush();
    expect(core.callsOf('start_cloud_streaming')).toHaveLength(2);
    expect(toast.dismiss).toHaveBeenCalledWith('cloud-transcription-status');
  });

  it('rebuilds a running recording after a reload, with its paused flag, durations and transcript', async () => {
    const { core, native } = recordingCore();
    Object.assign(native, { recording: true, paused: true, meetingId: 'old' });
    core.handle('get_transcript_history', () => [{ id: 's1', text: 'Hello there', audio_start_time: 65, speaker_id: 'A' }]);
    const { session } = makeSession();
    await flush();
    expect(session.getState()).toMatchObject({ isRecording: true, isPaused: true, activeRecordingMeetingId: 'old' });
    expect(session.getState().liveTranscriptsByMeetingId.old[0]).toMatchObject({ id: 's1', timestamp: '00:01:05' });
    expect(session.durations.get()).toEqual({ recordingDuration: 12, activeDuration: 10 });
  });
});

describe('live transcript and saves', () => {
  it('saves only new segments every 60 s, retrying the same ones after a failure', async () => {
    const { core } = recordingCore();
    const { session } = makeSession();
    await session.startRecording();
    turn(core, 'one two');
    turn(core, 'three four');
    let fail = true;
    core.handle('api_save_transcript', () => {
      if (fail) throw new Error('disk full');
      return null;
    });
    await vi.advanceTimersByTimeAsync(60000);
    fail = false;
    turn(core, 'five six');
    await vi.advanceTimersByTimeAsync(60000);
    const saves = core.callsOf('api_save_transcript').map((call) => call.args);
    expect(saves).toHaveLength(2);
    const second = saves[1].transcripts as { text: string; sequence_id: number }[];
    expect(second.map((s) => [s.text, s.sequence_id])).toEqual([
      ['one two', 0],
      ['three four', 1],
      ['five six', 2],
    ]);
    expect(saves[1].skipSummary).toBe(true);
    expect(saves[1].finalize).toBeUndefined();
    await vi.advanceTimersByTimeAsync(60000);
    expect(core.callsOf('api_save_transcript')).toHaveLength(2);
  });

  it('drops an update with no meeting at all', () => {
    const { core } = recordingCore();
    const { session } = makeSession();
    turn(core, 'lost words');
    expect(session.getState().liveTranscriptsByMeetingId).toEqual({});
  });

  it('saves new segments before a pause; a failed save aborts the pause', async () => {
    const { core } = recordingCore();
    const { session } = makeSession();
    await session.startRecording();
    turn(core, 'before pause');
    core.handle('api_save_transcript', () => {
      throw new Error('db locked');
    });
    await expect(session.pauseRecording()).rejects.toThrow('db locked');
    expect(core.callsOf('pause_recording')).toHaveLength(0);
    core.handle('api_save_transcript', () => null);
    await session.pauseRecording();
    expect(core.callsOf('pause_recording')).toHaveLength(1);
    expect(core.callsOf('set_paused_state')[0].args.pausedState).toMatchObject({ meeting_id: 'meeting-1' });
  });
});

describe('stopping', () => {
  it('goes through stopping to idle once the core confirms', async () => {
    const { core } = recordingCore();
    const { session } = makeSession();
    await session.startRecording();
    session.setIsPrivate(true);
    const stop = session.stopRecording();
    expect(session.getState()).toMatchObject({
      isStopping: true,
      stoppingMeetingId: 'meeting-1',
      activeRecordingMeetingId: null,
      transcriptionMode: null,
    });
    await vi.advanceTimersByTimeAsync(500);
    await stop;
    expect(session.getState()).toMatchObject({ isRecording: false, isStopping: false, stoppingMeetingId: null });
    expect(session.getIsPrivate()).toBe(false);
    expect(core.callsOf('stop_recording')[0].args).toEqual({ args: { save_path: '' } });
    expect(core.callsOf('set_paused_state').at(-1)?.args).toEqual({ pausedState: null });
  });

  it('returns to recording when the core still records after five checks', async () => {
    const { core, native } = recordingCore();
    core.handle('stop_recording', () => null);
    const { session } = makeSession();
    await session.startRecording();
    const stop = session.stopRecording();
    await vi.advanceTimersByTimeAsync(2500);
    await stop;
    expect(core.callsOf('get_recording_state')).toHaveLength(6);
    expect(session.getState()).toMatchObject({ isRecording: true, isStopping: false, activeRecordingMeetingId: 'meeting-1' });
    expect(native.recording).toBe(true);
  });

  it('treats a newer recording of another meeting as a confirmed stop and leaves it alone', async () => {
    const { core, native } = recordingCore();
    const { session } = makeSession();
    await session.startRecording();
    core.handle('stop_recording', () => {
      Object.assign(native, { recording: true, meetingId: 'newer' });
      return null;
    });
    const stop = session.stopRecording();
    await vi.advanceTimersByTimeAsync(500);
    await stop;
    expect(session.getState()).toMatchObject({ isStopping: false, isRecording: true });
  });

  it('is released by the 45 s safety timer when the stop hangs', async () => {
    const { core } = recordingCore();
    core.handle('stop_recording', () => new Promise(() => {}));
    core.handle('get_recording_state', () => new Promise(() => {}));
    const { session } = makeSession();
    await session.startRecording();
    void session.stopRecording();
    await vi.advanceTimersByTimeAsync(45000);
    expect(session.getState()).toMatchObject({ isStopping: false, activeRecordingMeetingId: 'meeting-1' });
  });
});

describe('saving after the stop', () => {
  async function recordAndStop(core: FakeCore, session: RecordingSession, texts: string[]) {
    await session.startRecording();
    for (const text of texts) turn(core, text);
    const stop = session.stopRecording();
    await vi.advanceTimersByTimeAsync(500);
    await stop;
    await vi.advanceTimersByTimeAsync(2500);
  }

  const finalSave = (core: FakeCore) => core.callsOf('api_save_transcript').at(-1)!.args;

  it('finalises the new segments, announces the save and hands the meeting to the summary', async () => {
    const { core } = recordingCore();
    const saved = vi.fn();
    core.onEvent('meeting-transcripts-saved', saved);
    let notesMade = () => {};
    const { session, deps } = makeSession({ requestSummary: vi.fn(() => new Promise<void>((resolve) => (notesMade = resolve))) });
    await recordAndStop(core, session, ['first turn', 'second turn']);
    expect(finalSave(core)).toMatchObject({ meetingId: 'meeting-1', skipSummary: true, finalize: true });
    expect((finalSave(core).transcripts as unknown[]).length).toBe(2);
    expect(session.getState().meetingStatusById['meeting-1']).toBe('processing');
    expect(session.getState().liveTranscriptsByMeetingId['meeting-1']).toBeUndefined();
    expect(saved).toHaveBeenCalledWith({ meeting_id: 'meeting-1' }, 'main');
    expect(deps.requestSummary).toHaveBeenCalledTimes(1);
    expect(deps.requestSummary).toHaveBeenCalledWith('meeting-1');
    expect(deps.pushMeeting).toHaveBeenCalledWith('meeting-1');
    notesMade();
    await vi.waitFor(() => expect(session.getState().meetingStatusById['meeting-1']).toBe('ready'));
  });

  it('hands a private meeting to the summary too, since the core keeps the cloud out of it', async () => {
    const { core } = recordingCore();
    const { session, deps } = makeSession();
    session.setIsPrivate(true);
    await recordAndStop(core, session, ['a private word']);
    expect(core.callsOf('start_recording_with_devices_and_meeting')[0].args.isPrivate).toBe(true);
    expect(deps.requestSummary).toHaveBeenCalledTimes(1);
  });

  it('logs a failed summary and marks the meeting error', async () => {
    const { core } = recordingCore();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { session } = makeSession({
      requestSummary: vi.fn(async () => {
        throw new Error('No provider configured');
      }),
    });
    await recordAndStop(core, session, ['some words']);
    expect(session.getState().meetingStatusById['meeting-1']).toBe('error');
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('Summary request failed'), 'No provider configured');
    warn.mockRestore();
  });

  it('finalises an empty list as complete when nothing was said', async () => {
    const { core } = recordingCore();
    const { session, deps } = makeSession();
    await recordAndStop(core, session, []);
    expect(finalSave(core)).toMatchObject({ transcripts: [], finalize: true });
    expect(session.getState().meetingStatusById['meeting-1']).toBe('complete');
    expect(deps.requestSummary).not.toHaveBeenCalled();
  });

  it('finalises an empty list as processing when everything was saved before', async () => {
    const { core } = recordingCore();
    // The notes are still being made.
    const { session } = makeSession({ requestSummary: vi.fn(() => new Promise<void>(() => {})) });
    await session.startRecording();
    turn(core, 'said before the pause');
    await session.pauseRecording();
    const stop = session.stopRecording();
    await vi.advanceTimersByTimeAsync(500);
    await stop;
    await vi.advanceTimersByTimeAsync(2500);
    expect(finalSave(core)).toMatchObject({ transcripts: [], finalize: true });
    expect(session.getState().meetingStatusById['meeting-1']).toBe('processing');
  });

  it('takes the native history when the live list is empty, dropping blank entries', async () => {
    const { core } = recordingCore();
    core.handle('get_transcript_history', () => [
      { text: '  ', audio_start_time: 0 },
      { text: 'kept words', audio_start_time: 3725.9, speaker_id: 'B' },
    ]);
    const { session } = makeSession();
    await flush();
    await recordAndStop(core, session, []);
    expect(finalSave(core).transcripts).toEqual([
      expect.objectContaining({ id: 'fallback-1', text: 'kept words', timestamp: '01:02:05', sequence_id: 0 }),
    ]);
  });

  it('waits for the transcription to settle before saving', async () => {
    const { core } = recordingCore();
    let busy = 3;
    core.handle('get_transcription_status', () => ({ is_processing: busy-- > 0, chunks_in_queue: 0, last_activity_ms: 10 }));
    const { session } = makeSession();
    await session.startRecording();
    turn(core, 'late words');
    const stop = session.stopRecording();
    await vi.advanceTimersByTimeAsync(500);
    await stop;
    await vi.advanceTimersByTimeAsync(1000);
    expect(core.callsOf('api_save_transcript')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(2500);
    expect(core.callsOf('api_save_transcript')).toHaveLength(1);
  });

  it('marks the meeting error when the final save fails', async () => {
    const { core } = recordingCore();
    core.handle('api_save_transcript', () => {
      throw new Error('disk full');
    });
    const { session, deps } = makeSession();
    await recordAndStop(core, session, ['some words']);
    expect(session.getState().meetingStatusById['meeting-1']).toBe('error');
    expect(deps.requestSummary).not.toHaveBeenCalled();
  });

  it("an old meeting's stop never clears a newer recording", async () => {
    const { core } = recordingCore();
    const { session } = makeSession();
    await session.startRecording();
    turn(core, 'old words');
    const stop = session.stopRecording();
    await vi.advanceTimersByTimeAsync(500);
    await stop;
    await session.startRecording({ meetingName: 'Second' });
    turn(core, 'new words');
    await vi.advanceTimersByTimeAsync(2500);
    expect(core.callsOf('api_save_transcript')[0].args.meetingId).toBe('meeting-1');
    expect(session.getState()).toMatchObject({ activeRecordingMeetingId: 'meeting-2', activeRecordingMeetingTitle: 'Second' });
    expect(session.getState().liveTranscriptsByMeetingId['meeting-2']).toHaveLength(1);
  });
});

describe('a reload during a recording', () => {
  /**
   * The recording core with a transcript store that, like the real one, adds
   * a row for every saved segment, and a native history of every turn.
   */
  function storingCore() {
    const { core, native } = recordingCore();
    const rows: { text: string; sequence_id: number }[] = [];
    const history: { id: string; text: string; audio_start_time: number }[] = [];
    let readFails = false;
    core
      .handle('api_save_transcript', ({ transcripts }) => {
        for (const s of transcripts as { text: string; sequence_id: number }[]) rows.push({ text: s.text, sequence_id: s.sequence_id });
        return null;
      })
      .handle('api_get_meeting', ({ meetingId }) => {
        if (readFails) throw new Error('database is locked');
        return { id: meetingId, title: 'T', transcripts: rows.map((row, i) => ({ id: `t-${i}`, timestamp: '', ...row })) };
      })
      .handle('get_transcript_history', () => history);
    const say = (text: string) => {
      history.push({ id: `h-${history.length}`, text, audio_start_time: history.length });
      turn(core, text);
    };
    return { core, native, rows, say, failReads: (fails: boolean) => (readFails = fails) };
  }

  const stop = async (session: RecordingSession) => {
    const stopping = session.stopRecording();
    await vi.advanceTimersByTimeAsync(500);
    await stopping;
    await vi.advanceTimersByTimeAsync(2500);
  };

  it('stores every turn once: the rebuilt recording goes on from what was saved before the reload', async () => {
    const store = storingCore();
    const first = makeSession();
    await first.session.startRecording();
    store.say('one');
    store.say('two');
    await vi.advanceTimersByTimeAsync(60000);
    expect(store.rows).toHaveLength(2);

    first.unmount();
    const { session } = makeSession();
    await flush();
    expect(session.getState().liveTranscriptsByMeetingId['meeting-1'].map((s) => s.text)).toEqual(['one', 'two']);
    store.say('three');
    await vi.advanceTimersByTimeAsync(60000);
    store.say('four');
    await stop(session);

    expect(store.rows).toEqual([
      { text: 'one', sequence_id: 0 },
      { text: 'two', sequence_id: 1 },
      { text: 'three', sequence_id: 2 },
      { text: 'four', sequence_id: 3 },
    ]);
  });

  it('saves nothing until the stored transcript can be read, then only what is new', async () => {
    const store = storingCore();
    const first = makeSession();
    await first.session.startRecording();
    store.say('before');
    await vi.advanceTimersByTimeAsync(60000);
    first.unmount();

    store.failReads(true);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    makeSession();
    await flush();
    store.say('after');
    await vi.advanceTimersByTimeAsync(60000);
    expect(store.rows.map((row) => row.text)).toEqual(['before']);
    store.failReads(false);
    await vi.advanceTimersByTimeAsync(60000);
    expect(store.rows.map((row) => row.text)).toEqual(['before', 'after']);
    warn.mockRestore();
  });

  it.each([
    ['positions', [{ sequence_id: 0 }, { sequence_id: 1 }], 2],
    ['rows once stored twice', [{ sequence_id: 0 }, { sequence_id: 1 }, { sequence_id: 0 }, { sequence_id: 1 }], 2],
    ['no positions', [{ sequence_id: null }, {}], 2],
    ['nothing', [], 0],
  ])('counts the stored segments from %s', (_, rows, count) =>
    expect(storedSegmentCount(rows.map((row, i) => ({ id: `${i}`, text: '', timestamp: '', ...row })))).toBe(count),
  );
});
