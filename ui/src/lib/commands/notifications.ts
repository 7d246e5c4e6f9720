// The native notification history.
import { invoke } from '../bridge';

export interface StoredNotification {
  id: string;
  title: string;
  body: string;
  category: string;
  priority?: string;
  isRead: boolean;
  actionUrl?: string | null;
  metadata?: string | null;
  createdAt: string;
}

export interface NotificationStored {
  unread_count: number;
}

export const getNotifications = (limit: number, offset = 0) => invoke<StoredNotification[]>('notifications_get_all', { limit, offset });
export const getUnreadCount = () => invoke<number>('notifications_get_unread_count');
export const markNotificationRead = (id: string) => invoke<null>('notifications_mark_read', { id });
export const markAllNotificationsRead = () => invoke<null>('notifications_mark_all_read');
export const deleteNotification = (id: string) => invoke<null>('notifications_delete', { id });
export const deleteAllNotifications = () => invoke<null>('notifications_delete_all');
