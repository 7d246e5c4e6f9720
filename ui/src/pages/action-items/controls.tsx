// The row controls shared by the list, the briefing and the meeting page:
// the due badge, the due-date picker, the priority buttons, and the rule
// that each control runs one service call at a time.
import * as Popover from '@radix-ui/react-popover';
import { ArrowDown, ArrowUp, CalendarDays, Trash2 } from 'lucide-react';
import { useCallback, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { dateOf, dueStatus, nextMonday, shortDate, toLocalDateText, togglePriority, type ActionItem, type Priority } from './model';

/** The clock the controls read; tests replace it. */
export const clock = { now: () => new Date() };

/**
 * Runs `work` unless the previous call of this control still runs. A failure
 * is logged with the action's label and changes nothing; on success `after` runs.
 */
const SERVICE_CALL_LOG = (action: string) => `[ServiceCall] Failed to ${action}`;

export function useSingleCall(logLine: (action: string) => string = SERVICE_CALL_LOG) {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const run = useCallback(
    async (action: string, work: () => Promise<unknown>, after?: () => unknown) => {
      if (running.current) return false;
      running.current = true;
      setBusy(true);
      try {
        await work();
        await after?.();
        return true;
      } catch (error) {
        console.warn(logLine(action), error);
        return false;
      } finally {
        running.current = false;
        setBusy(false);
      }
    },
    [logLine],
  );
  return { run, busy };
}

export const PRIORITY_BAR: Record<Priority, string> = {
  high: 'bg-red-500',
  medium: 'bg-transparent',
  low: 'bg-blue-500',
};

export function PriorityBar({ priority }: { priority: Priority }) {
  return <span data-priority-bar={priority} aria-hidden className={`block h-full min-h-5 w-1 rounded-full ${PRIORITY_BAR[priority]}`} />;
}

const BADGE_TONE = {
  overdue: 'bg-red-100 text-red-700 dark:bg-red-900/40 dark:text-red-300',
  'due-today': 'bg-yellow-100 text-yellow-800 dark:bg-yellow-900/40 dark:text-yellow-200',
  'due-soon': 'bg-green-100 text-green-700 dark:bg-green-900/40 dark:text-green-300',
  future: 'bg-gray-100 text-gray-600 dark:bg-gray-800 dark:text-gray-300',
};

export function DueBadge({ dueDate, onClick }: { dueDate: string; onClick?: () => void }) {
  const { t } = useTranslation();
  const now = clock.now();
  const status = dueStatus(dueDate, now);
  const date = dateOf(dueDate);
  if (!status || !date) return null;
  const label =
    status === 'overdue'
      ? t('actionItems.due.overdue')
      : status === 'due-today'
        ? t('actionItems.due.today')
        : t('actionItems.due.on', { date: shortDate(date, now) });
  const className = `inline-flex items-center whitespace-nowrap rounded px-1.5 py-0.5 text-xs font-medium ${BADGE_TONE[status]}`;
  return onClick ? (
    <button type="button" data-due-status={status} className={className} onClick={onClick}>
      {label}
    </button>
  ) : (
    <span data-due-status={status} className={className}>
      {label}
    </span>
  );
}

/** A popover of quick due dates around `trigger`; `onPick` stores the date and resolves true on success. */
export function DueDatePicker({
  dueDate,
  onPick,
  trigger,
  open,
  onOpenChange,
}: {
  dueDate: string | null;
  onPick: (date: string | null) => Promise<boolean>;
  trigger: ReactNode;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}) {
  const { t } = useTranslation();
  const pick = async (date: string | null) => {
    if (await onPick(date)) onOpenChange(false);
  };
  const now = clock.now();
  const choice = 'rounded px-2 py-1 text-left text-sm hover:bg-gray-100 dark:hover:bg-gray-800';
  return (
    <Popover.Root open={open} onOpenChange={onOpenChange}>
      <Popover.Trigger asChild>{trigger}</Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          sideOffset={4}
          data-due-picker
          className="z-50 flex w-48 flex-col gap-1 rounded-lg border border-gray-200 bg-white p-2 shadow-lg dark:border-gray-700 dark:bg-gray-900"
        >
          <button type="button" className={choice} onClick={() => pick(toLocalDateText(now))}>
            {t('actionItems.due.pickToday')}
          </button>
          <button type="button" className={choice} onClick={() => pick(toLocalDateText(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1)))}>
            {t('actionItems.due.pickTomorrow')}
          </button>
          <button type="button" className={choice} onClick={() => pick(toLocalDateText(nextMonday(now)))}>
            {t('actionItems.due.pickNextWeek')}
          </button>
          <input
            type="date"
            aria-label={t('actionItems.due.setDueDate')}
            className="rounded border border-gray-200 px-2 py-1 text-sm dark:border-gray-700 dark:bg-gray-800"
            defaultValue={dueDate ?? ''}
            onChange={(event) => event.target.value && pick(event.target.value)}
          />
          {dueDate && (
            <button type="button" className={`${choice} text-red-600`} onClick={() => pick(null)}>
              {t('actionItems.due.remove')}
            </button>
          )}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}

/** The due badge, or a faint calendar button without a date, both opening the picker. */
export function DueControl({ item, onPick }: { item: ActionItem; onPick: (date: string | null) => Promise<boolean> }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const trigger = item.dueDate ? (
    <span>
      <DueBadge dueDate={item.dueDate} onClick={() => setOpen(true)} />
    </span>
  ) : (
    <button type="button" title={t('actionItems.due.setDueDate')} aria-label={t('actionItems.due.setDueDate')} className="text-gray-300 hover:text-gray-500 dark:text-gray-600">
      <CalendarDays size={14} />
    </button>
  );
  return <DueDatePicker dueDate={item.dueDate} onPick={onPick} trigger={trigger} open={open} onOpenChange={setOpen} />;
}

export function PriorityButtons({ priority, onSet }: { priority: Priority; onSet: (next: Priority) => void }) {
  const { t } = useTranslation();
  const title = (level: 'high' | 'low') =>
    priority === level ? t('actionItems.priority.reset') : t(level === 'high' ? 'actionItems.priority.setHigh' : 'actionItems.priority.setLow');
  return (
    <span className="inline-flex items-center gap-0.5">
      <button
        type="button"
        title={title('high')}
        aria-label={title('high')}
        aria-pressed={priority === 'high'}
        className={`rounded p-0.5 ${priority === 'high' ? 'text-red-600' : 'text-gray-300 hover:text-red-500 dark:text-gray-600'}`}
        onClick={() => onSet(togglePriority(priority, 'high'))}
      >
        <ArrowUp size={14} />
      </button>
      <button
        type="button"
        title={title('low')}
        aria-label={title('low')}
        aria-pressed={priority === 'low'}
        className={`rounded p-0.5 ${priority === 'low' ? 'text-blue-600' : 'text-gray-300 hover:text-blue-500 dark:text-gray-600'}`}
        onClick={() => onSet(togglePriority(priority, 'low'))}
      >
        <ArrowDown size={14} />
      </button>
    </span>
  );
}

export function PriorityIcon({ priority }: { priority: Priority }) {
  if (priority === 'high') return <ArrowUp size={14} className="text-red-600" aria-hidden />;
  if (priority === 'low') return <ArrowDown size={14} className="text-blue-600" aria-hidden />;
  return null;
}

export function DeleteButton({ onClick, className = '' }: { onClick: () => void; className?: string }) {
  const { t } = useTranslation();
  return (
    <button type="button" title={t('actionItems.delete')} aria-label={t('actionItems.delete')} className={`text-gray-400 hover:text-red-600 ${className}`} onClick={onClick}>
      <Trash2 size={14} />
    </button>
  );
}
