// The action items of one meeting: listed, added by hand, ticked, deleted,
// copied, and the transcript scanned again for them.
import { Copy, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { logFailure } from '../../lib/bridge';
import { useBridgeEvent } from '../../lib/bridge/subscription';
import {
  actionItemsForMeeting,
  addActionItem,
  deleteActionItem,
  scanActionItems,
  toggleActionItem,
  type ActionItemRecord,
} from '../../lib/commands/meeting';
import { writeClipboardText } from '../../lib/framework/app';

/** The clipboard text of a meeting's items. */
export function actionItemsMarkdown(title: string, createdAt: string, items: readonly ActionItemRecord[]): string {
  const day = new Date(createdAt).toLocaleDateString('en-US', { month: 'long', day: 'numeric', year: 'numeric' });
  const lines = items.map(
    (item) => `- ${item.is_completed ? '[x]' : '[ ]'} ${item.text}${item.priority !== 'medium' ? ` (${item.priority})` : ''}`,
  );
  return [`# Action Items: ${title}`, '', `**Date:** ${day}`, '', '---', '', ...lines].join('\n');
}

export function MeetingActionItems({
  meeting,
  onChanged,
}: {
  meeting: { id: string; title: string; createdAt: string };
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const [items, setItems] = useState<ActionItemRecord[]>([]);
  const [draft, setDraft] = useState('');
  const [scanning, setScanning] = useState(false);

  const reload = useCallback(async () => {
    try {
      setItems(await actionItemsForMeeting(meeting.id));
    } catch (e) {
      logFailure('[MeetingActionItems]', 'Failed to load action items', e);
    }
  }, [meeting.id]);

  useEffect(() => {
    void reload();
  }, [reload]);

  useBridgeEvent<{ meetingId?: string }>(
    'action-items-extracted',
    ({ payload }) => {
      if (payload?.meetingId !== meeting.id) return;
      setScanning(false);
      void reload();
      onChanged();
    },
    '[MeetingActionItems]',
  );

  const changed = async () => {
    await reload();
    onChanged();
  };

  const add = async () => {
    const text = draft.trim();
    if (!text) return;
    try {
      await addActionItem(meeting.id, text);
      setDraft('');
      await changed();
    } catch {
      toast.error(t('actionItems.failedAdd'));
    }
  };

  const scan = async () => {
    setScanning(true);
    try {
      await scanActionItems(meeting.id);
    } catch {
      toast.error(t('actionItems.failedScan'));
      setScanning(false);
    }
  };

  const copy = async () => {
    if (items.length === 0) {
      toast.info(t('actionItems.nothingToCopy'));
      return;
    }
    try {
      await writeClipboardText(actionItemsMarkdown(meeting.title, meeting.createdAt, items));
      toast.success(t('actionItems.copied'));
    } catch {
      toast.error(t('actionItems.failedCopy'));
    }
  };

  const open = items.filter((i) => !i.is_completed).length;
  return (
    <div data-testid="meeting-action-items" className="space-y-3">
      <div className="flex items-center gap-2">
        <input
          value={draft}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') void add();
          }}
          placeholder={t('actionItems.addPlaceholder')}
          className="flex-1 rounded border border-gray-300 px-2 py-1 text-sm"
        />
        <button type="button" aria-label={t('actionItems.copy')} title={t('actionItems.copy')} onClick={() => void copy()} className="rounded p-1 hover:bg-gray-100">
          <Copy size={16} />
        </button>
      </div>
      {items.length === 0 ? (
        <div className="py-6 text-center text-sm text-gray-600">
          <p className="font-medium">{t('actionItems.noneForMeeting')}</p>
          <p>{t('actionItems.typeAbove')}</p>
          <button type="button" disabled={scanning} onClick={() => void scan()} className="mt-2 text-sm underline disabled:opacity-50">
            {scanning ? t('actionItems.scanning') : t('actionItems.rescan')}
          </button>
        </div>
      ) : (
        <>
          <p className="text-xs text-gray-500">{t('actionItems.summaryLine', { open, completed: items.length - open })}</p>
          <ul className="space-y-1">
            {items.map((item) => (
              <li key={item.id} className="flex items-center gap-2 text-sm">
                <input
                  type="checkbox"
                  checked={item.is_completed}
                  aria-label={item.text}
                  onChange={() => toggleActionItem(item.id).then(changed, (e) => logFailure('[MeetingActionItems]', 'Toggle failed', e))}
                />
                <span className={`flex-1 ${item.is_completed ? 'text-gray-400 line-through' : ''}`}>{item.text}</span>
                {item.priority !== 'medium' ? (
                  <span className="rounded bg-gray-100 px-1 text-xs">{t(`actionItems.priority.${item.priority}`)}</span>
                ) : null}
                <button
                  type="button"
                  aria-label={t('actionItems.delete')}
                  onClick={() => deleteActionItem(item.id).then(changed, (e) => logFailure('[MeetingActionItems]', 'Delete failed', e))}
                >
                  <Trash2 size={14} />
                </button>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}
