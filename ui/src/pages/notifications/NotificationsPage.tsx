// The full notification history: category filters, opening, deletion.
import { ArrowLeft, Loader2, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { listen } from '../../lib/bridge';
import {
  deleteAllNotifications,
  deleteNotification,
  getNotifications,
  markAllNotificationsRead,
  markNotificationRead,
  type StoredNotification,
} from '../../lib/commands/notifications';
import { useActionItems } from '../action-items/ActionItemsContext';
import { categoryOf, CategoryIcon, createdAtOf, fullTime, openNotification, relativeTime, type Category } from './notificationLook';

export const PAGE_LIMIT = 100;
const FILTERS: readonly ('all' | Category)[] = ['all', 'action_items', 'recording', 'system', 'briefing'];

export default function NotificationsPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { cacheBriefing } = useActionItems();
  const [list, setList] = useState<StoredNotification[]>([]);
  const [loading, setLoading] = useState(true);
  const [filter, setFilter] = useState<'all' | Category>('all');

  const load = useCallback(async () => {
    try {
      setList(await getNotifications(PAGE_LIMIT, 0));
    } catch (error) {
      console.warn('[NotificationsPage] Failed to fetch:', error);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
    const pending = listen('notification-stored', () => void load());
    return () => void pending.then((unlisten) => unlisten()).catch(() => {});
  }, [load]);

  const markAll = async () => {
    try {
      await markAllNotificationsRead();
      setList((l) => l.map((n) => ({ ...n, isRead: true })));
    } catch (error) {
      console.warn('[NotificationsPage] Failed to mark all read:', error);
    }
  };
  const removeAll = async () => {
    try {
      await deleteAllNotifications();
      setList([]);
    } catch (error) {
      console.warn('[NotificationsPage] Failed to delete all notifications:', error);
    }
  };
  const remove = async (id: string) => {
    try {
      await deleteNotification(id);
      setList((l) => l.filter((n) => n.id !== id));
    } catch (error) {
      console.warn('[NotificationsPage] Failed to delete notification:', error);
    }
  };
  const open = (notification: StoredNotification) =>
    openNotification(notification, {
      logPrefix: '[NotificationsPage]',
      cacheBriefing,
      go: (url) => navigate(url),
      markRead: async () => {
        try {
          await markNotificationRead(notification.id);
          setList((l) => l.map((n) => (n.id === notification.id ? { ...n, isRead: true } : n)));
        } catch (error) {
          console.warn('[NotificationsPage] Failed to mark read:', error);
        }
      },
    });

  const shown = filter === 'all' ? list : list.filter((n) => categoryOf(n) === filter);
  const now = new Date();
  return (
    <section data-page="notifications" className="mx-auto max-w-3xl px-8 pb-16 pt-12">
      <header className="mb-4 flex items-center gap-3">
        <button type="button" aria-label={t('notifications.back')} className="rounded p-1 text-gray-500 hover:bg-gray-100 dark:hover:bg-gray-800" onClick={() => navigate(-1)}>
          <ArrowLeft size={18} />
        </button>
        <h1 className="text-2xl font-semibold text-gray-900 dark:text-gray-100">{t('notifications.title')}</h1>
        <span className="ml-auto flex gap-3">
          {list.some((n) => !n.isRead) && (
            <button type="button" className="text-sm text-indigo-600 hover:underline" onClick={markAll}>
              {t('notifications.markAllRead')}
            </button>
          )}
          {list.length > 0 && (
            <button type="button" className="text-sm text-red-600 hover:underline" onClick={removeAll}>
              {t('notifications.deleteAll')}
            </button>
          )}
        </span>
      </header>
      <div role="tablist" className="mb-4 flex gap-1">
        {FILTERS.map((f) => (
          <button
            key={f}
            type="button"
            role="tab"
            aria-selected={filter === f}
            className={`rounded-full px-3 py-1 text-sm ${filter === f ? 'bg-indigo-600 text-white' : 'text-gray-600 hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-gray-800'}`}
            onClick={() => setFilter(f)}
          >
            {t(`notifications.filter.${f}`)}
          </button>
        ))}
      </div>
      {loading ? (
        <Loader2 className="mx-auto animate-spin text-gray-400" aria-label={t('notifications.loading')} />
      ) : shown.length === 0 ? (
        <p data-empty className="py-12 text-center text-sm text-gray-500">
          {filter === 'all' ? t('notifications.empty') : t('notifications.emptyCategory')}
        </p>
      ) : (
        <ul className="divide-y divide-gray-100 rounded-lg border border-gray-200 bg-white/80 dark:divide-gray-800 dark:border-gray-800 dark:bg-gray-900/60">
          {shown.map((n) => {
            const at = createdAtOf(n);
            return (
              <li key={n.id} data-notification={n.id} data-read={n.isRead} className="group relative flex cursor-pointer gap-3 px-4 py-3 hover:bg-gray-50 dark:hover:bg-gray-800/50" onClick={() => void open(n)}>
                <span aria-hidden className={`mt-3 h-2 w-2 shrink-0 rounded-full ${n.isRead ? 'bg-transparent' : 'bg-indigo-500'}`} />
                <CategoryIcon category={categoryOf(n)} />
                <div className="min-w-0 flex-1">
                  <p className={`text-sm text-gray-900 dark:text-gray-100 ${n.isRead ? '' : 'font-semibold'}`}>{n.title}</p>
                  <p className="line-clamp-2 text-sm text-gray-600 dark:text-gray-300">{n.body}</p>
                  <time title={fullTime(at)} className="text-xs text-gray-400">
                    {relativeTime(at, now)}
                  </time>
                </div>
                <button
                  type="button"
                  aria-label={t('notifications.delete')}
                  className="self-start text-gray-400 opacity-0 hover:text-red-600 focus:opacity-100 group-hover:opacity-100"
                  onClick={(event) => {
                    event.stopPropagation();
                    void remove(n.id);
                  }}
                >
                  <Trash2 size={14} />
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
