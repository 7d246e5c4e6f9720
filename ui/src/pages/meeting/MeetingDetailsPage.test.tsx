import { fireEvent, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeCore } from '../../lib/bridge/transports/fake';
import { installFakeCore } from '../../test/fakeCore';
import { renderInEnglish } from '../../test/withI18n';
import MeetingDetailsPage from './MeetingDetailsPage';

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
