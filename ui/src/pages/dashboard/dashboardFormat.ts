// Numbers, orders and filters of the dashboard's cards, lists and feed.
import type { ActionItemRecord } from '../../lib/commands/meeting';

/** Recording hours: whole minutes below an hour ("30m"), else one decimal ("2.3h"). */
export function recordingHours(hours: number): string {
  if (!(hours > 0)) return '0m';
  if (hours < 1) return `${Math.round(hours * 60)}m`;
  return `${(Math.round(hours * 10) / 10).toFixed(1)}h`;
}

/** A meeting row's duration: "45s", "12m", "2h", "1h 2m". */
export function listDuration(seconds: number): string {
  if (seconds < 60) return `${Math.round(seconds)}s`;
  const minutes = Math.floor(seconds / 60);
  if (seconds < 3600) return `${minutes}m`;
  const hours = Math.floor(seconds / 3600);
  const rest = Math.floor((seconds % 3600) / 60);
  return rest === 0 ? `${hours}h` : `${hours}h ${rest}m`;
}

export const countBadge = (count: number) => (count > 99 ? '99+' : String(count));

export type ItemFilter = 'open' | 'high' | 'all';

const PRIORITY_RANK: Record<string, number> = { high: 0, medium: 1, low: 2 };
const rank = (priority: string) => PRIORITY_RANK[priority] ?? 1;

export function filterAndOrderItems(items: readonly ActionItemRecord[], filter: ItemFilter): ActionItemRecord[] {
  const kept = items.filter((item) =>
    filter === 'all' ? true : !item.is_completed && (filter === 'open' || item.priority === 'high'),
  );
  return kept.sort(
    (a, b) =>
      Number(a.is_completed) - Number(b.is_completed) ||
      rank(a.priority) - rank(b.priority) ||
      b.created_at.localeCompare(a.created_at),
  );
}

export interface Milestone {
  id: number;
  title: string;
  description?: string | null;
  state: string;
  closed_issues: number;
}

export type MilestoneStatus = 'completed' | 'in_progress' | 'planned';

export function milestoneStatus(m: Milestone): MilestoneStatus {
  if (m.state === 'closed') return 'completed';
  return m.closed_issues > 0 ? 'in_progress' : 'planned';
}

/** Open milestones, in-progress ones first, otherwise in the given order. */
export function upcomingMilestones(list: readonly Milestone[]): Milestone[] {
  const open = list.filter((m) => m.state !== 'closed');
  return [
    ...open.filter((m) => milestoneStatus(m) === 'in_progress'),
    ...open.filter((m) => milestoneStatus(m) !== 'in_progress'),
  ];
}
