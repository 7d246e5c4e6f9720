// The bell with the unread count, and its drop-down panel of the latest
// notifications. The panel's texts are English in every interface language.
import * as Popover from '@radix-ui/react-popover';
import { Bell, Loader2 } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { listen } from '../../lib/bridge';
import {
  getNotifications,
  getUnreadCount,
  markAllNotificationsRead,
  markNotificationRead,
  type NotificationStored,
  type StoredNotification,
} from '../../lib/commands/notifications';
import { useActionItems } from '../action-items/ActionItemsContext';
import { categoryOf, CategoryIcon, createdAtOf, openNotification, relativeTime, unreadBadge } from './notificationLook';

export const PANEL_LIMIT = 30;

function NotificationPanel({ close, setUnread, refreshCount }: { close: () => void; setUnread: (n: number) => void; refreshCount: () => void }) {
  const navigate = useNavigate();
  const { cacheBriefing } = useActionItems();
  const [list, setList] = useState<StoredNotification[] | null>(null);
  useEffect(() => {
    getNotifications(PANEL_LIMIT, 0)
      .then(setList)
      .catch((error: unknown) => {
        console.warn('[NotificationPanel] Failed to fetch notifications:', error);
        setList([]);
      });
  }, []);
  const markAll = async () => {
    try {
      await markAllNotificationsRead();
      setList((l) => l?.map((n) => ({ ...n, isRead: true })) ?? l);
      setUnread(0);
    } catch (error) {
      console.warn('[NotificationPanel] Failed to mark all read:', error);
    }
  };
  const open = (n: StoredNotification) =>
    openNotification(n, {
      logPrefix: '[NotificationPanel]',
      cacheBriefing,
      go: (url) => {
        close();
        navigate(url);
      },
      markRead: async () => {
        try {
          await markNotificationRead(n.id);
          setList((l) => l?.map((x) => (x.id === n.id ? { ...x, isRead: true } : x)) ?? l);
          refreshCount();
        } catch (error) {
          console.warn('[NotificationPanel] Failed to mark read:', error);
        }
      },
    });
  const now = new Date();
  return (
    <div data-notification-panel className="flex flex-col">
      <div className="flex items-center justify-between border-b border-gray-100 px-4 py-3 dark:border-gray-800">
        <h2 className="text-sm font-semibold text-gray-900 dark:text-gray-100">Notifications</h2>
        {list?.some((n) => !n.isRead) && (
          <button type="button" className="text-xs text-indigo-600 hover:underline" onClick={markAll}>
            Mark all read
          </button>
        )}
      </div>
      <div className="h-[400px] overflow-y-auto">
        {list === null ? (
          <Loader2 className="mx-auto mt-8 animate-spin text-gray-400" aria-label="Loading" />
        ) : list.length === 0 ? (
          <p className="mt-8 text-center text-sm text-gray-500">No notifications yet</p>
        ) : (
          list.map((n) => (
            <button
              key={n.id}
              type="button"
              data-notification={n.id}
              data-read={n.isRead}
              className="flex w-full gap-2 px-3 py-2.5 text-left hover:bg-gray-50 dark:hover:bg-gray-800/50"
              onClick={() => void open(n)}
            >
              <span aria-hidden className={`mt-3 h-1.5 w-1.5 shrink-0 rounded-full ${n.isRead ? 'bg-transparent' : 'bg-indigo-500'}`} />
              <CategoryIcon category={categoryOf(n)} />
              <span className="min-w-0 flex-1">
                <span className={`block truncate text-sm text-gray-900 dark:text-gray-100 ${n.isRead ? '' : 'font-semibold'}`}>{n.title}</span>
                <span className="block text-xs text-gray-600 dark:text-gray-300">{n.body}</span>
                <span className="block text-xs text-gray-400">{relativeTime(createdAtOf(n), now)}</span>
              </span>
            </button>
          ))
        )}
      </div>
      {list && list.length > 0 && (
        <button
          type="button"
          className="border-t border-gray-100 py-2.5 text-center text-sm text-indigo-600 hover:bg-gray-50 dark:border-gray-800 dark:hover:bg-gray-800/50"
          onClick={() => {
            close();
            navigate('/notifications');
          }}
        >
          View all notifications
        </button>
      )}
    </div>
  );
}

export function NotificationBell() {
  const [unread, setUnread] = useState(0);
  const [open, setOpen] = useState(false);
  const refreshCount = useCallback(() => {
    getUnreadCount()
      .then(setUnread)
      .catch((error: unknown) => console.warn('[NotificationBell] Failed to fetch unread count:', error));
  }, []);
  useEffect(() => {
    refreshCount();
    const pending = listen<NotificationStored>('notification-stored', ({ payload }) => {
      if (typeof payload?.unread_count === 'number') setUnread(payload.unread_count);
    });
    return () => void pending.then((unlisten) => unlisten()).catch(() => {});
  }, [refreshCount]);
  const badge = unreadBadge(unread);
  return (
    <Popover.Root
      open={open}
      onOpenChange={(next) => {
        setOpen(next);
        if (!next) refreshCount();
      }}
    >
      <Popover.Trigger data-notification-bell aria-label="Notifications" className="relative rounded-md p-1.5 text-gray-500 hover:bg-gray-100 dark:hover:bg-gray-800">
        <Bell size={18} />
        {badge && (
          <span data-unread-badge className="absolute -right-1 -top-1 min-w-4 rounded-full bg-red-500 px-1 text-center text-[10px] font-semibold leading-4 text-white">
            {badge}
          </span>
        )}
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content side="right" align="start" sideOffset={8} className="z-50 w-[340px] overflow-hidden rounded-xl border border-gray-200 bg-white shadow-xl dark:border-gray-700 dark:bg-gray-900">
          <NotificationPanel
            close={() => {
              setOpen(false);
              refreshCount();
            }}
            setUnread={setUnread}
            refreshCount={refreshCount}
          />
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
