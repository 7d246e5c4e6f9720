// A confirmation over the whole window: dimmed, blurred cover and a centred
// card with a heading, the text, "Cancel" and the confirm button.
import { useTranslation } from 'react-i18next';

export function ConfirmDialog({
  open,
  text,
  heading,
  confirmLabel,
  tone = 'destructive',
  onConfirm,
  onCancel,
}: {
  open: boolean;
  text: string;
  heading?: string;
  confirmLabel?: string;
  tone?: 'destructive' | 'primary';
  onConfirm: () => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation();
  if (!open) return null;
  return (
    <div className="fixed inset-0 z-[60] flex items-center justify-center bg-black/40 backdrop-blur-sm">
      <div role="alertdialog" aria-modal aria-labelledby="confirm-heading" className="w-full max-w-sm rounded-xl bg-white p-5 shadow-xl dark:bg-gray-900">
        <h2 id="confirm-heading" className="text-lg font-semibold text-gray-900 dark:text-gray-100">
          {heading ?? t('dashboard.confirmDelete')}
        </h2>
        <p className="mt-2 text-sm text-gray-600 dark:text-gray-300">{text}</p>
        <div className="mt-5 flex justify-end gap-2">
          <button type="button" className="rounded-md px-3 py-1.5 text-sm text-gray-700 hover:bg-gray-100 dark:text-gray-200 dark:hover:bg-gray-800" onClick={onCancel}>
            {t('common.cancel')}
          </button>
          <button
            type="button"
            className={`rounded-md px-3 py-1.5 text-sm font-medium text-white ${tone === 'destructive' ? 'bg-red-600 hover:bg-red-700' : 'bg-indigo-600 hover:bg-indigo-700'}`}
            onClick={onConfirm}
          >
            {confirmLabel ?? t('common.delete')}
          </button>
        </div>
      </div>
    </div>
  );
}
