// One item inside the briefing: summary (unfolding to the item's own text),
// controls, and a second line with the meeting and the reason behind "Why?".
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { useMeetingTitles } from '../../../app/services';
import { useActionItems } from '../ActionItemsContext';
import { DeleteButton, DueControl, PriorityBar, PriorityButtons, PriorityIcon, useSingleCall } from '../controls';
import type { ActionItem } from '../model';

const ROW_LOG = (action: string) => `[BriefingItemRow] Failed to ${action}:`;

export function BriefingRow({ item, summary, reason }: { item: ActionItem; summary?: string; reason?: string }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { api, refetchItems } = useActionItems();
  const titles = useMeetingTitles();
  const { run } = useSingleCall(ROW_LOG);
  const [hover, setHover] = useState(false);
  const [showText, setShowText] = useState(false);
  const [showWhy, setShowWhy] = useState(false);
  const text = summary || item.text;
  const meetingKnown = !!item.meetingId && titles.has(item.meetingId);
  return (
    <div
      data-briefing-item={item.id}
      className="flex gap-2 rounded px-2 py-1.5 hover:bg-gray-50 dark:hover:bg-gray-800/50"
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
    >
      <PriorityBar priority={item.priority} />
      <input
        type="checkbox"
        aria-label={t('actionItems.complete', { text: item.text })}
        checked={item.isCompleted}
        onChange={() => run('toggle completed', () => api.toggleCompleted(item.id), refetchItems)}
      />
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <button
            type="button"
            className="flex-1 text-left text-sm text-gray-800 dark:text-gray-100"
            onClick={() => summary && summary !== item.text && setShowText((v) => !v)}
          >
            {text}
          </button>
          {!item.isCompleted && <DueControl item={item} onPick={(date) => run('set due date', () => api.setDueDate(item.id, date), refetchItems)} />}
          {hover ? (
            <span className="flex items-center gap-1">
              <PriorityButtons priority={item.priority} onSet={(priority) => void run('set priority', () => api.setPriority(item.id, priority), refetchItems)} />
              <DeleteButton onClick={() => run('delete', () => api.remove(item.id), refetchItems)} />
            </span>
          ) : (
            <PriorityIcon priority={item.priority} />
          )}
        </div>
        {showText && <p className="mt-1 text-xs text-gray-500">{item.text}</p>}
        {(meetingKnown || reason) && (
          <div className="mt-0.5 flex items-center justify-between text-xs text-gray-500">
            {meetingKnown ? (
              <button
                type="button"
                className="max-w-[180px] truncate hover:text-indigo-600 hover:underline"
                onClick={() => navigate(`/meeting-details?id=${encodeURIComponent(item.meetingId!)}&tab=action-items`)}
              >
                {titles.get(item.meetingId!) || t('actionItems.untitled')}
              </button>
            ) : (
              <span />
            )}
            {reason && (
              <button type="button" className="hover:text-indigo-600" onClick={() => setShowWhy((v) => !v)}>
                {t('briefing.why')}
              </button>
            )}
          </div>
        )}
        {showWhy && reason && <p className="mt-1 text-xs italic text-gray-500">{reason}</p>}
      </div>
    </div>
  );
}
