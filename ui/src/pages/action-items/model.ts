// Action items as the page holds them, and the pure rules the list applies:
// due status, priority order, filters, sort keys and the date forms.

export type Priority = 'high' | 'medium' | 'low';

export interface ActionItem {
  id: string;
  meetingId: string | null;
  text: string;
  isCompleted: boolean;
  isFlagged: boolean;
  priority: Priority;
  sortOrder: number;
  createdAt: string;
  completedAt: string | null;
  updatedAt: string | null;
  dueDate: string | null;
}

/** The cloud's record (snake_case) in the page's form. */
export function fromCloudRecord(record: Record<string, unknown>): ActionItem {
  const text = (key: string) => (typeof record[key] === 'string' ? (record[key] as string) : null);
  const priority = text('priority');
  return {
    id: String(record.id ?? ''),
    meetingId: text('meeting_id'),
    text: text('text') ?? '',
    isCompleted: record.is_completed === true,
    isFlagged: record.is_flagged === true,
    priority: priority === 'high' || priority === 'low' ? priority : 'medium',
    sortOrder: typeof record.sort_order === 'number' ? record.sort_order : 0,
    createdAt: text('created_at') ?? '',
    completedAt: text('completed_at'),
    updatedAt: text('updated_at'),
    dueDate: text('due_date'),
  };
}

export type DueStatus = 'overdue' | 'due-today' | 'due-soon' | 'future';

const DAY_MS = 24 * 60 * 60 * 1000;

/** Local midnight of the day `at` falls on. */
export function localMidnight(at: Date): Date {
  return new Date(at.getFullYear(), at.getMonth(), at.getDate());
}

/** "YYYY-MM-DD" read as the local midnight of that day, or null when it is not such a text. */
export function parseLocalDate(text: string): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return null;
  const date = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  return Number.isNaN(date.getTime()) ? null : date;
}

/** Whole days (rounded, so daylight-saving days count as one) from today's midnight to the due day's. */
export function daysUntil(dueDate: string, now: Date): number | null {
  const due = parseLocalDate(dueDate);
  if (!due) return null;
  return Math.round((due.getTime() - localMidnight(now).getTime()) / DAY_MS);
}

export function dueStatus(dueDate: string | null, now: Date): DueStatus | null {
  if (!dueDate) return null;
  const days = daysUntil(dueDate, now);
  if (days === null) return null;
  if (days < 0) return 'overdue';
  if (days === 0) return 'due-today';
  if (days <= 3) return 'due-soon';
  return 'future';
}

export function priorityOrder(priority: string): number {
  return priority === 'high' ? 0 : priority === 'low' ? 2 : 1;
}

/** The date as local "YYYY-MM-DD". */
export function toLocalDateText(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** The next Monday: a week ahead on a Monday, one day ahead on a Sunday. */
export function nextMonday(now: Date): Date {
  const weekday = now.getDay();
  const ahead = weekday === 0 ? 1 : 8 - weekday;
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + ahead);
}

/** "Mar 5" in US English, with the year when it is not the current one. */
export function shortDate(date: Date, now: Date): string {
  const options: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric' };
  if (date.getFullYear() !== now.getFullYear()) options.year = 'numeric';
  return date.toLocaleDateString('en-US', options);
}

/** The creation instant or due day as a date, for the short form. */
export function dateOf(text: string): Date | null {
  return parseLocalDate(text) ?? (Number.isNaN(Date.parse(text)) ? null : new Date(text));
}

export type StatusFilter = 'open' | 'completed' | 'all';
export type PriorityFilter = 'all' | Priority;
export type DueFilter = 'all' | 'overdue' | 'due-today' | 'due-soon' | 'has-due-date' | 'no-due-date';
export type SortKey = 'priority' | 'due-date' | 'newest' | 'oldest' | 'meeting';

export interface ListFilters {
  status: StatusFilter;
  priority: PriorityFilter;
  due: DueFilter;
  search: string;
}

export const DEFAULT_FILTERS: ListFilters = { status: 'open', priority: 'all', due: 'all', search: '' };

export function filtersActive(filters: ListFilters): boolean {
  return filters.status !== 'open' || filters.priority !== 'all' || filters.due !== 'all' || filters.search.trim() !== '';
}

/** The route query `filter`: a due filter (with open items) or a status filter; null when unknown. */
export function filtersFromQuery(filter: string | null): Partial<ListFilters> | null {
  switch (filter) {
    case 'overdue':
    case 'due-today':
    case 'due-soon':
    case 'has-due-date':
    case 'no-due-date':
      return { due: filter, status: 'open' };
    case 'open':
    case 'completed':
      return { status: filter };
    default:
      return null;
  }
}

export type TitleOf = (meetingId: string | null) => string | undefined;

function matchesDue(item: ActionItem, due: DueFilter, now: Date): boolean {
  const status = dueStatus(item.dueDate, now);
  switch (due) {
    case 'all':
      return true;
    case 'overdue':
      return status === 'overdue';
    case 'due-today':
      return status === 'due-today';
    case 'due-soon':
      return status === 'due-today' || status === 'due-soon';
    case 'has-due-date':
      return !!item.dueDate;
    case 'no-due-date':
      return !item.dueDate;
  }
}

export function filterItems(items: readonly ActionItem[], filters: ListFilters, now: Date, titleOf: TitleOf): ActionItem[] {
  const query = filters.search.trim().toLowerCase();
  return items.filter((item) => {
    if (filters.status === 'open' && item.isCompleted) return false;
    if (filters.status === 'completed' && !item.isCompleted) return false;
    if (filters.priority !== 'all' && item.priority !== filters.priority) return false;
    if (!matchesDue(item, filters.due, now)) return false;
    if (!query) return true;
    return item.text.toLowerCase().includes(query) || (titleOf(item.meetingId) ?? '').toLowerCase().includes(query);
  });
}

const newestFirst = (a: ActionItem, b: ActionItem) => Date.parse(b.createdAt) - Date.parse(a.createdAt) || 0;

export function sortItems(items: readonly ActionItem[], key: SortKey, titleOf: TitleOf): ActionItem[] {
  const byKey = (a: ActionItem, b: ActionItem): number => {
    switch (key) {
      case 'priority':
        return priorityOrder(a.priority) - priorityOrder(b.priority) || newestFirst(a, b);
      case 'due-date':
        if (a.dueDate && b.dueDate) return a.dueDate < b.dueDate ? -1 : a.dueDate > b.dueDate ? 1 : newestFirst(a, b);
        if (a.dueDate) return -1;
        if (b.dueDate) return 1;
        return newestFirst(a, b);
      case 'newest':
        return newestFirst(a, b);
      case 'oldest':
        return -newestFirst(a, b);
      case 'meeting':
        return (titleOf(a.meetingId) ?? '').localeCompare(titleOf(b.meetingId) ?? '') || newestFirst(a, b);
    }
  };
  return [...items].sort((a, b) => Number(a.isCompleted) - Number(b.isCompleted) || byKey(a, b));
}

/** Pressing the level the item already has resets it to medium. */
export function togglePriority(current: Priority, pressed: 'high' | 'low'): Priority {
  return current === pressed ? 'medium' : pressed;
}
