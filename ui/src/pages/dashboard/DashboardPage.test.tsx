import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeCore } from '../../lib/bridge/transports/fake';
import { installFakeCore } from '../../test/fakeCore';
import { renderInEnglish } from '../../test/withI18n';
import DashboardPage from './DashboardPage';

const releases = [
  { id: 2, tag_name: 'release-1.6.0', name: 'Velmaris 1.6-rc.2', body: '## Fixes\n\n| a | b |\n- Faster start\n\n---\n## Download\n', published_at: '2025-03-01T00:00:00Z' },
];
const issues = [
  {
    id: 9,
    title: 'Echo with headsets',
    state: 'open',
    body: 'Use the headset mic. <img src=x onerror="window.__ran()"> <script>window.__ran()</script>\n\n## Root cause\nThe mixer in src/audio/mixer.cpp:120',
  },
];

function serve(core: FakeCore, over: Record<string, () => unknown> = {}) {
  const handlers: Record<string, () => unknown> = {
    api_get_dashboard_stats: () => ({ total_meetings: 12, meetings_this_week: 3, meetings_this_month: 7, total_recording_hours: 0.5 }),
    api_get_meetings: () => [{ id: 'm1', title: 'Planning', created_at: '2025-03-01T10:00:00Z', duration_seconds: 3725 }],
    action_items_get_all: () =>
      Array.from({ length: 12 }, (_, i) => ({
        id: `a${i}`, meeting_id: 'm1', text: `Item ${i}`, is_completed: false, priority: 'medium', created_at: `2025-03-${10 + i}`, due_date: null,
      })),
    action_items_get_open_count: () => 12,
    github_get_releases: () => releases,
    github_get_milestones: () => [],
    github_get_known_issues: () => issues,
    api_get_folders: () => [],
    ...over,
  };
  for (const [cmd, handler] of Object.entries(handlers)) core.handle(cmd, handler);
}

const open = () =>
  renderInEnglish(
    <MemoryRouter>
      <DashboardPage />
    </MemoryRouter>,
  );

describe('the dashboard', () => {
  let core: FakeCore;
  beforeEach(() => {
    core = installFakeCore();
  });

  it('lists transcript matches with the context the core answers', async () => {
    serve(core, {
      api_search_transcripts: () => [{ id: 'm1', title: 'Planning', matchContext: '...the launch budget is set...', timestamp: '[00:42]' }],
    });
    open();
    const search = await screen.findByLabelText('Search meetings & transcripts...');
    fireEvent.focus(search);
    fireEvent.change(search, { target: { value: 'budget' } });
    const option = await screen.findByRole('option');
    expect(within(option).getByText('...the launch budget is set...')).toBeTruthy();
  });

  it('shows the statistics, the recent meetings and seven of twelve open items', async () => {
    serve(core);
    open();
    await waitFor(() => expect(screen.getByText('12', { selector: '[data-stat]' })).toBeTruthy());
    expect(document.querySelector('[data-stat="dashboard.stats.recordingHours"]')?.textContent).toBe('30m');
    const recent = screen.getByTestId('recent-meetings');
    expect(await within(recent).findByText('Planning')).toBeTruthy();
    expect(within(recent).getByText(/· 1h 2m$/)).toBeTruthy();
    const items = screen.getByTestId('dashboard-action-items');
    await waitFor(() => expect(within(items).getAllByRole('checkbox')).toHaveLength(7));
    expect(within(items).getByRole('button', { name: 'View all 12 items' })).toBeTruthy();
    expect(within(items).getAllByText('Item 11')).toHaveLength(1);
  });

  it('shows zeros when the statistics fail, and the releases when the known issues fail', async () => {
    serve(core, {
      api_get_dashboard_stats: () => {
        throw 'database is locked';
      },
      github_get_known_issues: () => {
        throw '{"code":"NETWORK_ERROR","message":"Failed to reach dashboard service: timeout"}';
      },
    });
    open();
    const release = await screen.findByText('1.6.0');
    expect(release.closest('article')?.textContent).toContain('Velmaris 1.6');
    expect(release.closest('article')?.textContent).not.toContain('rc.2');
    expect(screen.getByText('Faster start')).toBeTruthy();
    expect(screen.queryByText('Download')).toBeNull();
    expect(screen.getByText('No active issues')).toBeTruthy();
    expect(document.querySelector('[data-stat="dashboard.stats.totalMeetings"]')?.textContent).toBe('0');
  });

  it('shows only the combined message when every feed command fails', async () => {
    const fail = () => {
      throw 'offline';
    };
    serve(core, { github_get_releases: fail, github_get_milestones: fail, github_get_known_issues: fail });
    open();
    expect(await screen.findByText(/Unable to load updates/)).toBeTruthy();
    expect(screen.queryByTestId('whats-new')).toBeNull();
  });

  it('opens an issue with its body cleaned and its markup shown as text', async () => {
    serve(core);
    open();
    fireEvent.click(await screen.findByRole('button', { name: 'Echo with headsets' }));
    const body = within(screen.getByRole('dialog')).getByTestId('detail-body');
    expect(body.textContent).toContain('Use the headset mic.');
    expect(body.textContent).toContain('<script>');
    expect(body.querySelector('img, script')).toBeNull();
    expect(body.textContent).not.toContain('Root cause');
    expect(body.textContent).not.toContain('mixer');
  });

  it('lists folders with their meetings and the unfiled ones, and renames a meeting with Ctrl+Enter', async () => {
    serve(core, {
      api_get_meetings: () => [
        { id: 'm1', title: 'Planning', created_at: '2025-03-01T10:00:00Z' },
        { id: 'm2', title: 'Retro', created_at: '2025-03-02T10:00:00Z' },
      ],
      api_get_folders: () => [{ id: 'f1', name: 'Clients', tag: 'clients', color: 'blue', meeting_count: 1 }],
      api_get_folder_meetings: () => [{ id: 'm2', title: 'Retro', created_at: '2025-03-02T10:00:00Z' }],
      api_save_meeting_title: () => null,
    });
    open();
    const panel = screen.getByTestId('folders-panel');
    expect(await within(panel).findByText('2 meetings · 1 folder')).toBeTruthy();
    await waitFor(() => expect(within(panel).getByText('Unfiled').parentElement?.textContent).toContain('Planning'));
    expect(within(panel).getByText('Unfiled').parentElement?.textContent).not.toContain('Retro');

    fireEvent.click(within(panel).getByRole('button', { name: /Clients/ }));
    expect(await within(panel).findByText('Retro')).toBeTruthy();

    fireEvent.click(within(panel).getAllByRole('button', { name: 'Rename' })[0]);
    const field = within(screen.getByRole('dialog', { name: 'Edit title' })).getByRole('textbox');
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.keyDown(field, { key: 'Enter', ctrlKey: true });
    expect(core.callsOf('api_save_meeting_title')).toHaveLength(0);
    fireEvent.change(field, { target: { value: 'Retro, renamed' } });
    fireEvent.keyDown(field, { key: 'Enter', ctrlKey: true });
    await waitFor(() => expect(core.callsOf('api_save_meeting_title')[0]?.args).toEqual({ meetingId: 'm2', title: 'Retro, renamed' }));
  });

  it('refuses a new folder without a name', async () => {
    serve(core, { api_create_folder: () => ({}) });
    open();
    fireEvent.click(await screen.findByRole('button', { name: 'New folder' }));
    fireEvent.keyDown(within(screen.getByRole('dialog', { name: 'New folder' })).getByRole('textbox'), { key: 'Enter' });
    expect(core.callsOf('api_create_folder')).toHaveLength(0);
    fireEvent.change(within(screen.getByRole('dialog')).getByRole('textbox'), { target: { value: 'Clients' } });
    fireEvent.keyDown(within(screen.getByRole('dialog')).getByRole('textbox'), { key: 'Enter' });
    await waitFor(() => expect(core.callsOf('api_create_folder')[0]?.args).toEqual({ name: 'Clients', color: 'amber' }));
  });
});
