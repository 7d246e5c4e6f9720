import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { describe, expect, it } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import { renderInEnglish } from '../../test/withI18n';
import { ActionItemsProvider, useActionItems } from '../action-items/ActionItemsContext';
import { fakeApi } from '../action-items/fakeApi';
import type { StoredNotification } from '../../lib/commands/notifications';
import { NotificationBell } from './NotificationBell';
import NotificationsPage from './NotificationsPage';
import { relativeTime, unreadBadge } from './notificationLook';

const NOW = new Date('2025-03-05T12:00:00Z');
const ago = (ms: number) => new Date(NOW.getTime() - ms);

describe('notification times and badge', () => {
  it.each([
    [30_000, 'Just now'],
    [5 * 60_000, '5m ago'],
    [3 * 3_600_000, '3h ago'],
    [25 * 3_600_000, 'Yesterday'],
    [4 * 86_400_000, '4d ago'],
    [8 * 86_400_000, 'Feb 25'],
  ])('%i ms ago reads %s', (ms, text) => {
    expect(relativeTime(ago(ms), NOW)).toBe(text);
  });

  it.each([
    [0, null],
    [7, '7'],
    [99, '99'],
    [120, '99+'],
  ])('%i unread shows %s', (count, badge) => {
    expect(unreadBadge(count)).toBe(badge);
  });
});

function note(id: string, over: Partial<StoredNotification> = {}): StoredNotification {
  return { id, title: `Title ${id}`, body: `Body ${id}`, category: 'system', isRead: false, actionUrl: '', metadata: null, createdAt: '2025-03-05 11:00:00', ...over };
}

function Where() {
  const location = useLocation();
  const { briefingCache } = useActionItems();
  return (
    <>
      <output data-testid="where">{location.pathname + location.search}</output>
      <output data-testid="cached">{Object.keys(briefingCache).join(',')}</output>
    </>
  );
}

function show(list: StoredNotification[], path = '/notifications') {
  const core = installFakeCore();
  let stored = [...list];
  core
    .handle('notifications_get_all', () => stored)
    .handle('notifications_get_unread_count', () => stored.filter((n) => !n.isRead).length)
    .handle('notifications_mark_read', ({ id }) => {
      stored = stored.map((n) => (n.id === id ? { ...n, isRead: true } : n));
    })
    .handle('notifications_mark_all_read', () => {
      stored = stored.map((n) => ({ ...n, isRead: true }));
    })
    .handle('notifications_delete', ({ id }) => {
      stored = stored.filter((n) => n.id !== id);
    })
    .handle('notifications_delete_all', () => {
      stored = [];
      core.emit('notification-stored', { unread_count: 0 });
    });
  const add = (n: StoredNotification) => {
    stored = [n, ...stored];
    core.emit('notification-stored', { unread_count: stored.filter((x) => !x.isRead).length });
  };
  renderInEnglish(
    <MemoryRouter initialEntries={[path]}>
      <ActionItemsProvider api={fakeApi().api}>
        <NotificationBell />
        <Routes>
          <Route path="/notifications" element={<NotificationsPage />} />
          <Route path="*" element={null} />
        </Routes>
        <Where />
      </ActionItemsProvider>
    </MemoryRouter>,
  );
  return { core, add, calls: (cmd: string) => core.callsOf(cmd) };
}

const badge = () => document.querySelector('[data-unread-badge]')?.textContent ?? null;

describe('the bell and the page', () => {
  it('follows notification-stored on the bell and in the page list', async () => {
    const { core, add } = show([note('a', { isRead: true })]);
    expect(await screen.findByText('Title a')).toBeTruthy();
    expect(badge()).toBeNull();
    act(() => add(note('b', { title: 'Recording saved', category: 'recording' })));
    expect(await screen.findByText('Recording saved')).toBeTruthy();
    await waitFor(() => expect(badge()).toBe('1'));
    act(() => core.emit('notification-stored', { unread_count: 120 }));
    expect(badge()).toBe('99+');
  });

  it('filters by category and deletes everything', async () => {
    show([note('a', { category: 'recording' }), note('b', { category: 'something-else' })]);
    await screen.findByText('Title a');
    fireEvent.click(screen.getByRole('tab', { name: 'System' }));
    expect(screen.queryByText('Title a')).toBeNull();
    expect(screen.getByText('Title b')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Briefing' }));
    expect(screen.getByText('No notifications in this category')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Delete all' }));
    await waitFor(() => expect(badge()).toBeNull());
    fireEvent.click(screen.getByRole('tab', { name: 'All' }));
    expect(screen.getByText('No notifications yet')).toBeTruthy();
  });

  it('opens a briefing notification on the action-items page with the briefing cached', async () => {
    const briefing = { mode: 'themes', greeting: 'Morning', analysis: { type: 'themes', clusters: [] } };
    const { calls } = show([note('b', { category: 'briefing', actionUrl: '/action-items?briefing=restore', metadata: JSON.stringify(briefing) })]);
    fireEvent.click(await screen.findByText('Title b'));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/action-items?briefing=restore'));
    expect(screen.getByTestId('cached').textContent).toBe('themes');
    await waitFor(() => expect(calls('notifications_mark_read')).toHaveLength(1));
  });

  it('does nothing when a read notification without address is opened', async () => {
    const { calls } = show([note('r', { isRead: true })]);
    fireEvent.click(await screen.findByText('Title r'));
    expect(screen.getByTestId('where').textContent).toBe('/notifications');
    expect(calls('notifications_mark_read')).toHaveLength(0);
  });

  it('shows the newest in the panel and leads to the full list', async () => {
    const { calls } = show([note('p', { title: 'Panel entry' })], '/elsewhere');
    await waitFor(() => expect(badge()).toBe('1'));
    fireEvent.click(screen.getByRole('button', { name: 'Notifications' }));
    const panel = await waitFor(() => {
      const element = document.querySelector<HTMLElement>('[data-notification-panel]');
      if (!element?.textContent?.includes('Panel entry')) throw new Error('panel not filled');
      return element;
    });
    expect(calls('notifications_get_all').at(-1)?.args).toEqual({ limit: 30, offset: 0 });
    fireEvent.click(screen.getByRole('button', { name: 'Mark all read' }));
    await waitFor(() => expect(badge()).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: 'View all notifications' }));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/notifications'));
    expect(panel.isConnected).toBe(false);
  });
});
