// The side sheet in which freshly extracted items are kept or dismissed.
import * as Dialog from '@radix-ui/react-dialog';
import { ChevronDown, ChevronUp, X } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { showFailure } from '../../lib/bridge';
import { acceptReviewedActionItems, setActionItemPriority } from '../../lib/commands/meeting';
import { useActionItems, type PendingReview } from './ActionItemsContext';
import { fromCloudRecord, type Priority } from './model';

export const raise = (p: Priority): Priority => (p === 'low' ? 'medium' : p === 'medium' ? 'high' : 'medium');
export const lower = (p: Priority): Priority => (p === 'high' ? 'medium' : p === 'medium' ? 'low' : 'medium');

const TONE: Record<Priority, string> = { high: 'bg-red-500', medium: 'bg-gray-200 dark:bg-gray-700', low: 'bg-blue-500' };

/** Where a review's items are kept: the device's store for the core's own extraction. */
const deviceStore = { acceptReviewed: acceptReviewedActionItems, setPriority: setActionItemPriority };

function ReviewContent({ review, onClose }: { review: PendingReview; onClose: () => void }) {
  const { t } = useTranslation();
  const { api: cloud, reload } = useActionItems();
  const api = review.onDevice ? deviceStore : cloud;
  const items = useMemo(() => (review.items ?? []).map(fromCloudRecord), [review]);
  const [selected, setSelected] = useState(() => new Set(items.map((i) => i.id)));
  const [priorities, setPriorities] = useState(() => new Map(items.map((i) => [i.id, i.priority])));
  const [busy, setBusy] = useState(false);
  // Selected first, as the list was when the sheet opened.
  const [order] = useState(() => items);
  const listed = [...order].sort((a, b) => Number(selected.has(b.id)) - Number(selected.has(a.id)));
  const allIds = items.map((i) => i.id);

  const keep = async () => {
    const kept = allIds.filter((id) => selected.has(id));
    setBusy(true);
    try {
      await api.acceptReviewed(review.meetingId, kept, allIds);
      await Promise.allSettled(kept.map((id) => api.setPriority(id, priorities.get(id) ?? 'medium')));
      toast.success(t('review.saved', { count: kept.length }));
      onClose();
      void reload();
    } catch (error) {
      console.warn('[ReviewSheet] Failed to accept items:', error);
      showFailure(t('review.saveFailed'), error);
    } finally {
      setBusy(false);
    }
  };
  const dismiss = async () => {
    setBusy(true);
    try {
      await api.acceptReviewed(review.meetingId, [], allIds);
      onClose();
      void reload();
    } catch (error) {
      console.warn('[ReviewSheet] Failed to dismiss items:', error);
    } finally {
      setBusy(false);
    }
  };
  const setPriority = (id: string, change: (p: Priority) => Priority) =>
    setPriorities((map) => new Map(map).set(id, change(map.get(id) ?? 'medium')));
  const toggle = (id: string) =>
    setSelected((set) => {
      const next = new Set(set);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  return (
    <>
      <div className="flex items-start justify-between gap-2 border-b border-gray-100 p-5 dark:border-gray-800">
        <div>
          <Dialog.Title className="text-lg font-semibold text-gray-900 dark:text-gray-100">{t('review.title', { count: review.count })}</Dialog.Title>
          <Dialog.Description className="mt-1 text-sm text-gray-500">{t('review.text')}</Dialog.Description>
        </div>
        <Dialog.Close aria-label={t('common.close')} className="text-gray-400 hover:text-gray-600">
          <X size={16} />
        </Dialog.Close>
      </div>
      <ul className="flex-1 overflow-y-auto p-3">
        {listed.map((item) => {
          const priority = priorities.get(item.id) ?? 'medium';
          return (
            <li key={item.id} data-review-item={item.id} className="flex items-center gap-2 rounded px-2 py-2 hover:bg-gray-50 dark:hover:bg-gray-800/50">
              <span aria-hidden className={`h-6 w-1 rounded-full ${TONE[priority]}`} data-priority={priority} />
              <input type="checkbox" aria-label={item.text} checked={selected.has(item.id)} onChange={() => toggle(item.id)} />
              <span className="flex-1 text-sm text-gray-800 dark:text-gray-100">{item.text}</span>
              <span className="flex flex-col">
                <button
                  type="button"
                  title={priority === 'high' ? t('review.highPriority') : t('review.increase')}
                  aria-label={priority === 'high' ? t('review.highPriority') : t('review.increase')}
                  className="text-gray-400 hover:text-red-600"
                  onClick={() => setPriority(item.id, raise)}
                >
                  <ChevronUp size={14} />
                </button>
                <button
                  type="button"
                  title={priority === 'low' ? t('review.lowPriority') : t('review.decrease')}
                  aria-label={priority === 'low' ? t('review.lowPriority') : t('review.decrease')}
                  className="text-gray-400 hover:text-blue-600"
                  onClick={() => setPriority(item.id, lower)}
                >
                  <ChevronDown size={14} />
                </button>
              </span>
            </li>
          );
        })}
      </ul>
      <div className="flex gap-2 border-t border-gray-100 p-4 dark:border-gray-800">
        <button type="button" disabled={busy} className="rounded-md px-3 py-2 text-sm text-gray-600 hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-gray-800" onClick={dismiss}>
          {t('review.dismissAll')}
        </button>
        <button
          type="button"
          disabled={busy || selected.size === 0}
          className="ml-auto rounded-md bg-indigo-600 px-3 py-2 text-sm font-medium text-white hover:bg-indigo-700 disabled:opacity-50"
          onClick={keep}
        >
          {t('review.keep', { count: selected.size })}
        </button>
      </div>
    </>
  );
}

export function ReviewSheet() {
  const { pendingReview, setPendingReview } = useActionItems();
  const [review, setReview] = useState(pendingReview);
  useEffect(() => setReview(pendingReview), [pendingReview]);
  const close = () => setPendingReview(null);
  return (
    <Dialog.Root open={!!review} onOpenChange={(open) => !open && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/20" />
        <Dialog.Content
          data-review-sheet
          className="fixed inset-y-0 right-0 z-50 flex w-[420px] flex-col bg-white shadow-2xl xl:w-[480px] dark:bg-gray-900"
        >
          {review && <ReviewContent key={review.meetingId + review.count} review={review} onClose={close} />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
