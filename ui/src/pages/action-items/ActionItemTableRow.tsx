// One row of the action-items table.
import * as Tooltip from '@radix-ui/react-tooltip';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import './actionItems.css';
import type { ActionItemsApi } from './api';
import { clock, DeleteButton, DueControl, PriorityBar, PriorityButtons, useSingleCall } from './controls';
import { dateOf, shortDate, type ActionItem, type Priority } from './model';

export const TABLE_COLUMNS = '6px 26px 1fr 120px 80px 72px 60px 28px';
const TOGGLE_LOG = () => '[ActionItemTableRow] toggle completed error:';
const ENTRY_DELAY_S = 0.015;
const ENTRY_DELAY_MAX_S = 0.25;

export function ActionItemTableRow({
  item,
  index,
  meetingTitle,
  api,
  reload,
}: {
  item: ActionItem;
  index: number;
  /** undefined: no known meeting; null: a meeting without title. */
  meetingTitle: string | null | undefined;
  api: ActionItemsApi;
  reload: () => Promise<void>;
}) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { run } = useSingleCall();
  const toggle = useSingleCall(TOGGLE_LOG);
  const created = dateOf(item.createdAt);
  const title = meetingTitle === undefined ? null : meetingTitle || t('actionItems.untitled');
  return (
    <div
      role="row"
      data-action-item={item.id}
      data-completed={item.isCompleted}
      className="action-item-row group grid items-center gap-2 border-b border-gray-100 px-2 py-2 text-sm dark:border-gray-800"
      style={{ gridTemplateColumns: TABLE_COLUMNS, animationDelay: `${Math.min(index * ENTRY_DELAY_S, ENTRY_DELAY_MAX_S)}s` }}
    >
      <PriorityBar priority={item.priority} />
      <input
        type="checkbox"
        aria-label={t('actionItems.complete', { text: item.text })}
        checked={item.isCompleted}
        onChange={() => toggle.run('toggle completed', () => api.toggleCompleted(item.id), reload)}
      />
      <span role="cell" className={item.isCompleted ? 'text-gray-400 line-through opacity-60' : 'text-gray-800 dark:text-gray-100'}>
        {item.text}
      </span>
      <span role="cell" className="truncate text-gray-500">
        {title === null || !item.meetingId ? (
          '—'
        ) : (
          <Tooltip.Root delayDuration={200}>
            <Tooltip.Trigger asChild>
              <button
                type="button"
                className="max-w-full truncate hover:text-indigo-600 hover:underline"
                onClick={() => navigate(`/meeting-details?id=${encodeURIComponent(item.meetingId!)}&tab=action-items`)}
              >
                {title}
              </button>
            </Tooltip.Trigger>
            <Tooltip.Portal>
              <Tooltip.Content className="z-50 rounded bg-gray-900 px-2 py-1 text-xs text-white">{title}</Tooltip.Content>
            </Tooltip.Portal>
          </Tooltip.Root>
        )}
      </span>
      <span role="cell">
        {!item.isCompleted && <DueControl item={item} onPick={(date) => run('set due date', () => api.setDueDate(item.id, date), reload)} />}
      </span>
      <span role="cell" className="text-xs text-gray-500">
        {created ? shortDate(created, clock.now()) : ''}
      </span>
      <span role="cell">
        <PriorityButtons priority={item.priority} onSet={(priority: Priority) => void run('set priority', () => api.setPriority(item.id, priority), reload)} />
      </span>
      <span role="cell">
        <DeleteButton className="opacity-0 focus:opacity-100 group-hover:opacity-100" onClick={() => run('delete action item', () => api.remove(item.id), reload)} />
      </span>
    </div>
  );
}
