// How a stored notification looks and reads: its category's icon and colour,
// its age in words, and what opening it does.
import { Bell, CheckSquare, Mic, Sparkles } from 'lucide-react';
import type { StoredNotification } from '../../lib/commands/notifications';
import type { BriefingRecord } from '../action-items/briefing/briefing';

export type Category = 'action_items' | 'recording' | 'system' | 'briefing';

export function categoryOf(notification: Pick<StoredNotification, 'category'>): Category {
  const c = notification.category;
  return c === 'action_items' || c === 'recording' || c === 'briefing' ? c : 'system';
}

const LOOK: Record<Category, { Icon: typeof Bell; tone: string }> = {
  action_items: { Icon: CheckSquare, tone: 'text-blue-600 bg-blue-50 dark:bg-blue-900/30' },
  recording: { Icon: Mic, tone: 'text-red-600 bg-red-50 dark:bg-red-900/30' },
  system: { Icon: Bell, tone: 'text-amber-600 bg-amber-50 dark:bg-amber-900/30' },
  briefing: { Icon: Sparkles, tone: 'text-violet-600 bg-violet-50 dark:bg-violet-900/30' },
};

export function CategoryIcon({ category }: { category: Category }) {
  const { Icon, tone } = LOOK[category];
  return (
    <span data-category={category} className={`flex h-7 w-7 shrink-0 items-center justify-center rounded-full ${tone}`}>
      <Icon size={14} aria-hidden />
    </span>
  );
}

/** The stored UTC time (without zone mark) as an instant. */
export function createdAtOf(notification: Pick<StoredNotification, 'createdAt'>): Date {
  const text = notification.createdAt;
  return new Date(/[zZ]|[+-]\d\d:?\d\d$/.test(text) ? text : `${text.replace(' ', 'T')}Z`);
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** "Just now", "5m ago", "3h ago", "Yesterday", "4d ago", else "Mar 5". */
export function relativeTime(at: Date, now: Date): string {
  const elapsed = now.getTime() - at.getTime();
  if (elapsed < MINUTE) return 'Just now';
  if (elapsed < HOUR) return `${Math.floor(elapsed / MINUTE)}m ago`;
  if (elapsed < DAY) return `${Math.floor(elapsed / HOUR)}h ago`;
  const days = Math.floor(elapsed / DAY);
  if (days === 1) return 'Yesterday';
  if (days < 7) return `${days}d ago`;
  return at.toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
}

export function fullTime(at: Date): string {
  return at.toLocaleString('en-US', { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

export const unreadBadge = (count: number): string | null => (count <= 0 ? null : count > 99 ? '99+' : String(count));

/**
 * Opening: a briefing's record goes to the briefing cache, the action address
 * is followed, and an unread notification is marked read (`markRead`).
 */
export async function openNotification(
  notification: StoredNotification,
  how: { logPrefix: string; cacheBriefing: (b: BriefingRecord) => void; go: (url: string) => void; markRead: () => Promise<void> },
): Promise<void> {
  if (categoryOf(notification) === 'briefing' && notification.metadata) {
    try {
      how.cacheBriefing(JSON.parse(notification.metadata) as BriefingRecord);
    } catch (error) {
      console.warn(`${how.logPrefix} Failed to parse briefing metadata:`, error);
    }
  }
  if (notification.actionUrl) how.go(notification.actionUrl);
  if (!notification.isRead) await how.markRead();
}
