import { fireEvent, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { requestSummary } from '../../app/recording/cloudSeams';
import type { FakeCore } from '../../lib/bridge/transports/fake';
import { installFakeCore } from '../../test/fakeCore';
import { renderInEnglish } from '../../test/withI18n';
import MeetingDetailsPage from './MeetingDetailsPage';
import { summaryWatch, useFinalizationWatch } from './sharedWatch';
import { useSummaryHandOff } from './summaryRequest';
import { WATCH_INTERVAL_MS } from './summaryWatch';

function meeting(createdAgoMs: number, over: Record<string, unknown> = {}) {
  return {
    id: 'm1',
    title: 'Budget review',
    created_at: new Date(Date.now() - createdAgoMs).toISOString(),
    updated_at: new Date().toISOString(),
    transcripts: [
      { id: 't1', text: 'uh, so um we start with the budget', timestamp: '', audio_start_time: 0, audio_end_time: 60, speaker_id: 'SPEAKER_00' },
      { id: 't2', text: 'The the the numbers look fine', timestamp: '', audio_start_time: 60, audio_end_time: 125, speaker_id: 'B' },
    ],
    title_user_set: false,
    is_private: false,
    transcription_mode: 'local',
    speaker_names: null,
    ...over,
  };
}

function serve(core: FakeCore, details: unknown, summary: unknown = { status: 'idle', data: null, error: null }) {
  core
    .handle('api_get_meeting', () => details)
    .handle('api_get_summary', () => summary)
    .handle('action_items_get_by_meeting', () => [])
    .handle('api_get_model_config', () => ({ provider: 'openai', model: 'gpt-4o', whisperModel: 'large-v3' }))
    .handle('template_list_all', () => [])
    .handle('get_meeting_template', () => null)
    .handle('api_get_user_notes', () => ({ exists: false, content_json: null, updated_at: null }))
    .handle('api_process_transcript', () => ({ message: 'Summary generation started', process_id: 'm1' }));
}

const open = (path: string) =>
  renderInEnglish(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/meeting-details" element={<MeetingDetailsPage />} />
        <Route path="/" element={<p>home</p>} />
      </Routes>
    </MemoryRouter>,
  );

// The editor's skin asks for the colour scheme.
window.matchMedia ??= ((query: string) => ({
  matches: false,
  media: query,
  onchange: null,
  addEventListener: () => {},
  removeEventListener: () => {},
  addListener: () => {},
  removeListener: () => {},
  dispatchEvent: () => false,
})) as unknown as typeof window.matchMedia;

describe('the meeting page', () => {
  let core: FakeCore;
  beforeEach(() => {
    core = installFakeCore();
  });

  it.each(['/meeting-details?id=intro-call', '/meeting-details'])('%s shows "No meeting selected"', async (path) => {
    open(path);
    expect(await screen.findByText('No meeting selected')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Go Back' }));
    expect(await screen.findByText('home')).toBeTruthy();
  });

  it('shows the failure of a meeting that cannot be loaded', async () => {
    core.handle('api_get_meeting', () => {
      throw 'Meeting not found';
    });
    core.handle('api_get_summary', () => ({ status: 'idle', data: null }));
    core.handle('action_items_get_by_meeting', () => []);
    open('/meeting-details?id=gone');
    expect(await screen.findByText('Failed to load meeting details')).toBeTruthy();
  });

  it('shows the header, the cleaned transcript and, for a meeting six minutes old, no generation by itself', async () => {
    serve(core, meeting(6 * 60 * 1000));
    open('/meeting-details?id=m1');
    expect(await screen.findByRole('button', { name: 'Budget review' })).toBeTruthy();
    expect(screen.getByTestId('meeting-duration').textContent).toBe('2m 5s');
    expect(screen.getByText('so we start with the budget')).toBeTruthy();
    expect(screen.getByText('The numbers look fine')).toBeTruthy();
    expect(screen.getByText('You ✎')).toBeTruthy();
    expect(screen.getByText('Speaker B ✎')).toBeTruthy();
    expect(await screen.findByTestId('notes-empty')).toBeTruthy();
    await new Promise((r) => setTimeout(r, 200));
    expect(core.callsOf('api_process_transcript')).toHaveLength(0);
  });

  it('opens at the passage a search match names, also when its text holds a "%"', async () => {
    serve(core, meeting(6 * 60 * 1000));
    open(`/meeting-details?id=m1&scrollToSource=${encodeURIComponent('the numbers look fine at 100%')}`);
    await waitFor(() => expect(document.querySelector('[data-segment-id="t2"]')?.hasAttribute('data-highlighted')).toBe(true));
    expect(document.querySelector('[data-segment-id="t1"]')?.hasAttribute('data-highlighted')).toBe(false);
  });

  it('generates the notes of a meeting just recorded, with the speaker-labelled transcript', async () => {
    serve(core, meeting(30 * 1000));
    open('/meeting-details?id=m1');
    await waitFor(() => expect(core.callsOf('api_process_transcript')).toHaveLength(1), { timeout: 3000 });
    expect(core.callsOf('api_process_transcript')[0].args).toMatchObject({
      meetingId: 'm1',
      model: 'openai',
      modelName: 'gpt-4o',
      text: 'You: uh, so um we start with the budget\nSpeaker B: The the the numbers look fine',
    });
    expect(await screen.findByTestId('generating-notes')).toBeTruthy();
  });

  it('saves a renamed title when the field is left, and keeps a refused rename of a speaker', async () => {
    serve(core, meeting(6 * 60 * 1000));
    core.handle('api_save_meeting_title', () => null);
    core.handle('api_set_speaker_names', () => {
      throw 'database is locked';
    });
    open('/meeting-details?id=m1');
    fireEvent.click(await screen.findByRole('button', { name: 'Budget review' }));
    const field = screen.getByRole('textbox', { name: 'Meeting title' });
    fireEvent.change(field, { target: { value: 'Budget review Q3' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.blur(field);
    await waitFor(() => expect(core.callsOf('api_save_meeting_title')[0]?.args).toEqual({ meetingId: 'm1', title: 'Budget review Q3' }));

    fireEvent.click(screen.getByText('Speaker B ✎'));
    fireEvent.change(screen.getByPlaceholderText('Speaker name'), { target: { value: 'Dana' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(core.callsOf('api_set_speaker_names')).toHaveLength(1));
    await waitFor(() => expect(screen.getByText('Speaker B ✎')).toBeTruthy());
    expect(screen.queryByText('Dana ✎')).toBeNull();
  });
});

// The recording state hands a saved meeting over through the installed seam;
// these tests go through it as the recording state does, with the sidebar
// state's finalisation watch beside it.
function HandOff() {
  useSummaryHandOff();
  useFinalizationWatch();
  return null;
}

describe("the recording's hand-over of a saved meeting", () => {
  let core: FakeCore;
  let summary: Record<string, unknown>;
  beforeEach(() => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    core = installFakeCore();
    summary = { status: 'processing', data: null, error: null };
  });
  afterEach(() => {
    summaryWatch.dispose();
    vi.useRealTimers();
  });

  const serveHanded = (id: string) => {
    serve(core, meeting(30 * 1000, { id }));
    core
      .handle('api_get_summary', () => summary)
      .handle('get_meeting_template', () => 'retrospective')
      .handle('api_get_user_notes', () => ({
        exists: true,
        content_json: [{ type: 'bulletListItem', content: [{ type: 'text', text: 'ask about Q3' }] }],
        updated_at: null,
      }));
  };
  const finish = async () => {
    summary = { status: 'completed', data: { markdown: '# Budget notes', generated_at: '2026-01-01T10:00:00Z' }, error: null };
    await vi.advanceTimersByTimeAsync(WATCH_INTERVAL_MS);
  };

  it.each([
    ['a job it starts', () => ({ message: 'Summary generation started', process_id: 'x' })],
    ['a job already running', () => Promise.reject('Summary generation already in progress for this meeting')],
  ])('asks the core once, as the page would, with no meeting page open, and follows %s to the end', async (_case, answer) => {
    serveHanded('handed-1');
    core.handle('api_process_transcript', answer);
    window.localStorage.setItem('meeting_context_handed-1', 'board meeting');
    renderInEnglish(<HandOff />);
    let settled = false;
    const handed = requestSummary('handed-1').then(() => (settled = true));
    await waitFor(() => expect(core.callsOf('api_process_transcript')).toHaveLength(1));
    expect(core.callsOf('api_process_transcript')[0].args).toEqual({
      meetingId: 'handed-1',
      text: 'You: uh, so um we start with the budget\nSpeaker B: The the the numbers look fine',
      model: 'openai',
      modelName: 'gpt-4o',
      customPrompt: 'board meeting',
      templateId: 'retrospective',
      userNotesMarkdown: '- ask about Q3',
    });
    // The core's finalisation arrives meanwhile; the watch keeps following for the hand-over.
    core.emit('finalization-complete', { meeting_id: 'handed-1', success: true, transcript_count: 2 });
    await vi.advanceTimersByTimeAsync(WATCH_INTERVAL_MS);
    expect(settled).toBe(false);
    await finish();
    await handed;
    expect(core.callsOf('api_process_transcript')).toHaveLength(1);
    window.localStorage.removeItem('meeting_context_handed-1');
  });

  it('a meeting page opened while it runs shows it running and asks for nothing more, then shows the notes', async () => {
    serveHanded('handed-2');
    renderInEnglish(<HandOff />);
    const handed = requestSummary('handed-2');
    open('/meeting-details?id=handed-2');
    expect(await screen.findByTestId('generating-notes')).toBeTruthy();
    await vi.advanceTimersByTimeAsync(1000);
    expect(core.callsOf('api_process_transcript')).toHaveLength(1);
    await finish();
    await handed;
    await waitFor(() => expect(screen.queryByTestId('generating-notes')).toBeNull());
    expect(core.callsOf('api_process_transcript')).toHaveLength(1);
  });

  it.each([
    ['the core refuses the job', 'api_process_transcript', 1],
    ['the meeting cannot be read', 'api_get_meeting', 0],
  ])('a failed hand-over (%s) rejects, and the page then shows the failure instead of asking', async (_case, failing, requests) => {
    const id = `handed-${failing}`;
    serveHanded(id);
    // The first answer fails; the page's own reads later succeed.
    const answers: Record<string, unknown> = {
      api_get_meeting: meeting(30 * 1000, { id }),
      api_process_transcript: { message: 'Summary generation started', process_id: id },
    };
    let refused = false;
    core.handle(failing, () => {
      if (refused) return answers[failing];
      refused = true;
      return Promise.reject('database is locked');
    });
    renderInEnglish(<HandOff />);
    await expect(requestSummary(id)).rejects.toBe('database is locked');
    expect(summaryWatch.getStatus(id)).toBeNull();
    open(`/meeting-details?id=${id}`);
    expect(await screen.findByText("Couldn't generate summary")).toBeTruthy();
    await vi.advanceTimersByTimeAsync(1000);
    expect(core.callsOf('api_process_transcript')).toHaveLength(requests);
  });
});
