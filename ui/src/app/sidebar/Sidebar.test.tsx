import { Provider as TooltipProvider } from '@radix-ui/react-tooltip';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter, useLocation } from 'react-router';
import { toast } from 'sonner';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeCore } from '../../lib/bridge/transports/fake';
import { installFakeCore } from '../../test/fakeCore';
import { englishI18n } from '../../test/i18n';
import { RecordingStateProvider } from '../recording/RecordingStateProvider';
import { highlightParts } from './highlight';
import { previewPosition } from './previewPlacement';
import { cleanTitle } from './services';
import { Sidebar } from './Sidebar';
import { clampSidebarWidth, filterMeetings, SidebarProvider, useSidebar, type SidebarValue } from './SidebarProvider';

vi.mock('sonner', () => ({
  toast: Object.assign(vi.fn(), { error: vi.fn(), success: vi.fn(), warning: vi.fn(), info: vi.fn(), dismiss: vi.fn() }),
}));

const meeting = (i: number) => ({
  id: `m-${i}`,
  title: `Meeting ${i}`,
  created_at: '2026-01-01T00:00:00+00:00',
  duration_seconds: 60,
  status: 'completed',
  auto_summary_state: null,
  transcript_count: 3,
  is_private: false,
});

function baseCore(meetings: unknown[] | (() => unknown[])): FakeCore {
  const core = installFakeCore();
  core
    .handle('api_get_meetings', typeof meetings === 'function' ? meetings : () => meetings)
    .handle('api_get_folders', () => [])
    .handle('api_search_transcripts', () => [])
    .handle('get_recording_state_extended', () => ({ is_recording: false, is_paused: false, is_active: false }))
    .handle('get_language_preference', () => 'en')
    .handle('plugin:store|load', () => 1)
    .handle('plugin:store|get', () => ({ exists: false, value: null }))
    .handle('plugin:store|delete', () => false);
  return core;
}

function WidthProbe() {
  const { sidebarWidth, setSidebarWidth } = useSidebar();
  return (
    <button type="button" data-width={sidebarWidth} onClick={() => setSidebarWidth(100)}>
      probe
    </button>
  );
}

let address = '';
function AddressProbe() {
  const location = useLocation();
  address = location.pathname + location.search;
  return null;
}

function renderSidebar() {
  return render(
    <I18nextProvider i18n={englishI18n()}>
      <MemoryRouter>
        <RecordingStateProvider>
          <SidebarProvider>
            <TooltipProvider>
              <Sidebar />
              <WidthProbe />
              <AddressProbe />
            </TooltipProvider>
          </SidebarProvider>
        </RecordingStateProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

const rows = () => document.querySelectorAll('[data-meeting-row]');
// Thousands of entries take a while in jsdom when the whole suite runs at once.
const SLOW = { timeout: 10000 };

describe('sidebar', { timeout: 20000 }, () => {
  afterEach(() => vi.useRealTimers());

  it('keeps 5,000 meetings to a bounded number of rendered rows, and search narrows them', async () => {
    baseCore(Array.from({ length: 5000 }, (_, i) => meeting(i)));
    renderSidebar();
    await waitFor(() => expect(screen.getByText('(5000)')).toBeTruthy(), SLOW);
    const rendered = rows().length;
    expect(rendered).toBeGreaterThan(0);
    expect(rendered).toBeLessThan(40);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'meeting 4242' } });
    await waitFor(() => expect(rows()).toHaveLength(1), SLOW);
    expect(screen.getByText('Meeting 4242')).toBeTruthy();
    expect(screen.getByText('(1)')).toBeTruthy();
  });

  it('shows meetings that match inside their transcripts, with the count', async () => {
    const core = baseCore([meeting(1), meeting(2)]);
    core.handle('api_search_transcripts', ({ query }) =>
      query === 'budget' ? [{ id: 'm-2', title: 'Meeting 2', matchContext: 'the budget', timestamp: '[00:01]' }] : [],
    );
    renderSidebar();
    await waitFor(() => expect(rows()).toHaveLength(2), SLOW);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'budget' } });
    await waitFor(() => expect(screen.getByText('1 match')).toBeTruthy(), SLOW);
    expect(rows()).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Clear search' }));
    await waitFor(() => expect(rows()).toHaveLength(2), SLOW);
  });

  it('retries an empty list after 2, 4 and 8 seconds, then leaves it alone', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    const core = baseCore([]);
    renderSidebar();
    await act(() => vi.advanceTimersByTimeAsync(20000));
    expect(core.callsOf('api_get_meetings')).toHaveLength(4);
    expect(screen.getByText('No notes found')).toBeTruthy();
  });

  it('puts a newly started meeting first', async () => {
    const core = baseCore([meeting(1)]);
    renderSidebar();
    await waitFor(() => expect(rows()).toHaveLength(1));
    act(() => core.emit('recording-started', { meeting_id: 'fresh', meeting_title: '**AI-Generated Title: Standup**' }));
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(rows()[0].getAttribute('data-meeting-row')).toBe('fresh');
    expect(screen.getByText('Standup')).toBeTruthy();
    act(() => core.emit('recording-started', { meeting_id: 'no-title' }));
    expect(rows()).toHaveLength(2);
  });

  it('clamps the width to 256..400 pixels', async () => {
    baseCore([]);
    renderSidebar();
    const probe = screen.getByText('probe');
    expect(probe.getAttribute('data-width')).toBe('328');
    fireEvent.click(probe);
    expect(probe.getAttribute('data-width')).toBe('256');
    expect(clampSidebarWidth(900)).toBe(400);
  });
});

describe('titles and filters', () => {
  it.each([
    ['**AI-Generated Title: Weekly sync**', 'Weekly sync'],
    ['Title:   [Plan]', 'Plan'],
    ['*Budget* review', 'Budget review'],
    ['  plain  ', 'plain'],
  ])('%s is listed as %s', (raw, clean) => expect(cleanTitle(raw)).toBe(clean));

  it('keeps every meeting for a blank query, and title or transcript matches otherwise', () => {
    const list = [meeting(1), meeting(2), { ...meeting(3), title: 'Roadmap' }].map((m) => ({ ...m }));
    expect(filterMeetings(list, '  ', [])).toHaveLength(3);
    expect(filterMeetings(list, 'ROAD', []).map((m) => m.id)).toEqual(['m-3']);
    expect(filterMeetings(list, 'road', [{ id: 'm-1', title: '', match_context: '', timestamp: '' }]).map((m) => m.id)).toEqual([
      'm-1',
      'm-3',
    ]);
  });
});

beforeEach(() => vi.clearAllMocks());

// jsdom lays nothing out: the notes list reports the size a window would give it.
const LIST_HEIGHT = 600;
const layout = (name: 'clientHeight' | 'clientWidth', size: number) => {
  const original = Object.getOwnPropertyDescriptor(Element.prototype, name)!;
  beforeAll(() =>
    Object.defineProperty(HTMLElement.prototype, name, {
      configurable: true,
      get(this: HTMLElement) {
        return this.hasAttribute('data-notes-list') ? size : original.get!.call(this);
      },
    }),
  );
  afterAll(() => Object.defineProperty(HTMLElement.prototype, name, original));
};
layout('clientHeight', LIST_HEIGHT);
layout('clientWidth', 320);

describe('meeting and folder operations', () => {
  let sidebar: SidebarValue;
  let path = '';
  function Capture() {
    sidebar = useSidebar();
    path = useLocation().pathname;
    return null;
  }
  function renderProvider(core: FakeCore) {
    void core;
    render(
      <I18nextProvider i18n={englishI18n()}>
        <MemoryRouter>
          <RecordingStateProvider>
            <SidebarProvider>
              <Capture />
            </SidebarProvider>
          </RecordingStateProvider>
        </MemoryRouter>
      </I18nextProvider>,
    );
  }

  it('names a folder rejected as similar, and any other failure plainly', async () => {
    const core = baseCore([meeting(1)]);
    core.handle('api_create_folder', ({ name }) => {
      throw new Error(name === 'Work' ? 'A folder with a similar name exists' : 'disk full');
    });
    renderProvider(core);
    await act(async () => expect(await sidebar.createFolder('Work')).toBeNull());
    expect(toast.error).toHaveBeenLastCalledWith('A folder with a similar name already exists');
    await act(async () => void (await sidebar.createFolder('Other', 'blue')));
    expect(toast.error).toHaveBeenLastCalledWith('Failed to create folder');
    expect(core.callsOf('api_create_folder')[1].args).toEqual({ name: 'Other', color: 'blue' });
  });

  it('moves a meeting between folders in the cache', async () => {
    const core = baseCore([meeting(1)]);
    core
      .handle('api_get_folders', () => [
        { id: 'f1', name: 'One', tag: 'one', position: 1, color: 'red' },
        { id: 'f2', name: 'Two', tag: 'two', position: 0, color: 'nope' },
      ])
      .handle('api_get_folder_meetings', ({ folderId }) => (folderId === 'f1' ? [meeting(1)] : []))
      .handle('api_move_meeting_to_folder', () => ({}));
    renderProvider(core);
    await waitFor(() => expect(sidebar.folderMeetings.f1).toHaveLength(1));
    expect(sidebar.folders.map((f) => [f.id, f.color])).toEqual([
      ['f2', 'amber'],
      ['f1', 'red'],
    ]);
    expect(sidebar.getMeetingFolder('m-1')?.id).toBe('f1');
    core.handle('api_get_folder_meetings', ({ folderId }) => (folderId === 'f2' ? [meeting(1)] : []));
    await act(async () => void (await sidebar.moveMeetingToFolder('m-1', 'f2')));
    expect(sidebar.getMeetingFolder('m-1')?.id).toBe('f2');
    expect(core.callsOf('api_move_meeting_to_folder')[0].args).toEqual({ meetingId: 'm-1', folderId: 'f2' });
  });

  it('renames with a title, refuses an empty one and announces the change', async () => {
    const core = baseCore([meeting(1)]);
    core.handle('api_save_meeting_title', () => ({ message: 'ok' }));
    const announced = vi.fn();
    core.onEvent('meeting-title-updated', announced);
    renderProvider(core);
    await waitFor(() => expect(sidebar.meetings).toHaveLength(1));
    await act(async () => expect(await sidebar.renameMeeting('m-1', '   ')).toBe(false));
    expect(toast.error).toHaveBeenLastCalledWith('Your note needs a title!');
    await act(async () => expect(await sidebar.renameMeeting('m-1', 'Kick-off')).toBe(true));
    expect(sidebar.meetings[0].title).toBe('Kick-off');
    expect(announced).toHaveBeenCalledWith({ meeting_id: 'm-1', title: 'Kick-off' }, 'main');
  });

  it('deleting the open meeting returns to the dashboard', async () => {
    const core = baseCore([meeting(1), meeting(2)]);
    core.handle('api_delete_meeting', () => ({ message: 'deleted' }));
    renderProvider(core);
    await waitFor(() => expect(sidebar.meetings).toHaveLength(2));
    await act(async () => sidebar.openMeeting('m-2'));
    expect(path).toBe('/meeting-details');
    await act(async () => void (await sidebar.deleteMeeting('m-2')));
    expect(path).toBe('/');
    expect(sidebar.meetings.map((m) => m.id)).toEqual(['m-1']);
    expect(toast.success).toHaveBeenLastCalledWith('Note deleted. All clean!', { description: 'All associated data has been removed' });
  });
});

describe('transcript-match preview', { timeout: 20000 }, () => {
  afterEach(() => vi.useRealTimers());
  const QUERY = 'a.b(';
  // As the core answers them.
  const HITS = [
    { id: 'm-2', title: 'Meeting 2', matchContext: 'see A.B( here and a.b( there', timestamp: '[01:05]' },
    { id: 'm-2', title: 'Meeting 2', matchContext: 'only aXb( or ab here', timestamp: '[12:40]' },
  ];

  async function searchWithMatches() {
    const core = baseCore([meeting(1), meeting(2)]);
    core.handle('api_search_transcripts', ({ query }) => (query === QUERY ? HITS : []));
    renderSidebar();
    await waitFor(() => expect(rows()).toHaveLength(2), SLOW);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: QUERY } });
    await waitFor(() => expect(screen.getByText('2 matches')).toBeTruthy(), SLOW);
    return document.querySelector('[data-meeting-row="m-2"]')!;
  }
  const preview = () => screen.queryByRole('dialog', { name: '2 Matches in this note' });

  it('shows on hover, hides 500 ms after the pointer leaves, and stays while the pointer is on it', async () => {
    const row = await searchWithMatches();
    vi.useFakeTimers();
    const box = (left: number, top: number, width: number, height: number) => ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON: () => ({}) });
    const rect = vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      if (this.hasAttribute('data-meeting-row')) return box(0, 500, 328, 68);
      if (this.hasAttribute('data-match-preview')) return box(0, 0, 320, 200);
      return box(0, 0, 0, 0);
    });
    const height = vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(600);

    fireEvent.mouseEnter(row);
    // Right of the row, moved up to stay 8 pixels inside the window.
    expect(preview()!.style).toMatchObject({ left: '336px', top: '392px', visibility: 'visible' });
    fireEvent.mouseLeave(row);
    act(() => vi.advanceTimersByTime(499));
    expect(preview()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(preview()).toBeNull();

    fireEvent.mouseEnter(row);
    fireEvent.mouseLeave(row);
    act(() => vi.advanceTimersByTime(300));
    fireEvent.mouseEnter(preview()!);
    act(() => vi.advanceTimersByTime(2000));
    expect(preview()).not.toBeNull();
    fireEvent.mouseLeave(preview()!);
    act(() => vi.advanceTimersByTime(500));
    expect(preview()).toBeNull();
    rect.mockRestore();
    height.mockRestore();
  });

  it('opens from the count and closes on Escape or a press outside, not on one inside', async () => {
    await searchWithMatches();
    const count = screen.getByRole('button', { name: '2 matches' });
    fireEvent.click(count);
    expect(preview()).not.toBeNull();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(preview()).toBeNull();
    fireEvent.click(count);
    fireEvent.pointerDown(preview()!.querySelector('h3')!);
    expect(preview()).not.toBeNull();
    fireEvent.pointerDown(document.body);
    expect(preview()).toBeNull();
  });

  it('marks the query literally in any letter case, and a match opens the meeting at its passage', async () => {
    await searchWithMatches();
    fireEvent.click(screen.getByRole('button', { name: '2 matches' }));
    const items = [...preview()!.querySelectorAll('li')];
    expect(items.map((item) => item.querySelector('[data-match-time]')!.textContent)).toEqual(['[01:05]', '[12:40]']);
    expect(items.map((item) => [...item.querySelectorAll('mark')].map((mark) => mark.textContent))).toEqual([['A.B(', 'a.b('], []]);
    expect(items[0].querySelector('[data-match-context]')!.textContent).toBe('see A.B( here and a.b( there');
    fireEvent.click(items[0].querySelector('button')!);
    await waitFor(() => expect(address).toBe(`/meeting-details?id=m-2&scrollToSource=${encodeURIComponent(HITS[0].matchContext)}`));
    expect(preview()).toBeNull();
  });

  it.each([
    ['right of the row', { left: 0, top: 100, width: 328, height: 68 }, { width: 320, height: 200 }, { left: 336, top: 100 }],
    ['left when the right would leave the window', { left: 700, top: 100, width: 300, height: 68 }, { width: 320, height: 200 }, { left: 372, top: 100 }],
    ['moved up near the bottom', { left: 0, top: 700, width: 328, height: 68 }, { width: 320, height: 200 }, { left: 336, top: 560 }],
    ['at the top when taller than the window', { left: 0, top: 300, width: 328, height: 68 }, { width: 320, height: 900 }, { left: 336, top: 8 }],
    ['inside the left edge when neither side has room', { left: 100, top: 0, width: 800, height: 68 }, { width: 320, height: 200 }, { left: 8, top: 8 }],
  ])('is placed %s', (_, row, size, expected) => expect(previewPosition(row, size, { width: 1024, height: 768 })).toEqual(expected));

  it.each([
    ['see A.B( and a.b( or aXb(', 'a.b(', ['see ', '[A.B(]', ' and ', '[a.b(]', ' or aXb(']],
    ['Budget BUDGET', 'budget', ['[Budget]', ' ', '[BUDGET]']],
    ['a|b [x] \\d+', '[x] \\d+', ['a|b ', '[[x] \\d+]']],
    ['ÄRGER und ärger', 'ärger', ['[ÄRGER]', ' und ', '[ärger]']],
    ['nothing here', 'xyz', ['nothing here']],
    ['no query', '  ', ['no query']],
  ])('cuts %j at %j', (text, query, parts) =>
    expect(highlightParts(text, query).map((part) => (part.match ? `[${part.text}]` : part.text))).toEqual(parts),
  );
});
