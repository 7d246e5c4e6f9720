// One action item as a row, for the meeting page: the full form with its
// hover controls, or the minimal form (bar, box, text, due badge).
import { Calendar } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { clock, DeleteButton, DueBadge, DueDatePicker, PriorityBar, PriorityButtons, PriorityIcon, useSingleCall } from './controls';
import { dateOf, shortDate, type ActionItem, type Priority } from './model';
import type { ActionItemsApi } from './api';

export function ActionItemRow({
  item,
  api,
  onUpdate,
  minimal = false,
}: {
  item: ActionItem;
  api: ActionItemsApi;
  onUpdate: () => unknown;
  minimal?: boolean;
}) {
  const { t } = useTranslation();
  const { run } = useSingleCall();
  const [hover, setHover] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const open = !item.isCompleted;
  const setPriority = (priority: Priority) => run('set priority', () => api.setPriority(item.id, priority), onUpdate);
  const pickDate = (date: string | null) => run('set due date', () => api.setDueDate(item.id, date), onUpdate);
  const due = item.dueDate ? dateOf(item.dueDate) : null;
  return (
    <div
      data-action-item={item.id}
      className={`group flex items-center gap-2 rounded px-2 py-1.5 ${item.isCompleted ? 'opacity-60' : ''}`}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
    >
      <PriorityBar priority={item.priority} />
      <input
        type="checkbox"
        aria-label={item.text}
        checked={item.isCompleted}
        onChange={() => run('toggle completed', () => api.toggleCompleted(item.id), onUpdate)}
      />
      <span className={`flex-1 text-sm ${item.isCompleted ? 'text-gray-400 line-through' : 'text-gray-800 dark:text-gray-100'}`}>{item.text}</span>
      {open && item.dueDate && minimal && <DueBadge dueDate={item.dueDate} />}
      {!minimal && (
        <>
          <DueDatePicker
            dueDate={item.dueDate}
            onPick={pickDate}
            open={pickerOpen}
            onOpenChange={setPickerOpen}
            trigger={<span>{open && item.dueDate && <DueBadge dueDate={item.dueDate} onClick={() => setPickerOpen(true)} />}</span>}
          />
          {hover ? (
            <span className="flex items-center gap-1">
              <PriorityButtons priority={item.priority} onSet={setPriority} />
              <button
                type="button"
                title={due ? `${t('actionItems.due.label')}: ${shortDate(due, clock.now())}` : t('actionItems.due.setDueDate')}
                className={due ? 'text-indigo-600' : 'text-gray-400'}
                onClick={() => setPickerOpen(true)}
              >
                <Calendar size={14} />
              </button>
              <DeleteButton onClick={() => run('delete action item', () => api.remove(item.id), onUpdate)} />
            </span>
          ) : (
            <PriorityIcon priority={item.priority} />
          )}
        </>
      )}
    </div>
  );
}
