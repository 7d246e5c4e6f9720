// The sidebar's dialogs: a meeting's title, a new folder, a confirmation.
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { FOLDER_COLORS, type FolderColor } from './services';

export const FOLDER_SWATCH: Record<FolderColor, string> = {
  red: 'bg-red-500',
  orange: 'bg-orange-500',
  amber: 'bg-amber-500',
  yellow: 'bg-yellow-400',
  green: 'bg-green-500',
  blue: 'bg-blue-500',
  purple: 'bg-purple-500',
  pink: 'bg-pink-500',
  gray: 'bg-gray-500',
};

function Frame({ open, onOpenChange, title, children }: { open: boolean; onOpenChange: (open: boolean) => void; title: string; children: ReactNode }) {
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/30" />
        <Dialog.Content className="fixed left-1/2 top-1/2 z-50 w-[26rem] -translate-x-1/2 -translate-y-1/2 rounded-xl bg-white p-5 shadow-xl dark:bg-gray-900">
          <Dialog.Title className="mb-3 text-base font-semibold text-gray-900 dark:text-gray-100">{title}</Dialog.Title>
          <Dialog.Description className="sr-only">{title}</Dialog.Description>
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

const buttonClass = 'rounded-lg px-3 py-1.5 text-sm font-medium';

function SaveButtons({ onCancel, onSave }: { onCancel: () => void; onSave: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="mt-3 flex justify-end gap-2">
      <button type="button" onClick={onCancel} className={buttonClass}>
        {t('common.cancel')}
      </button>
      <button type="button" onClick={onSave} className={`${buttonClass} bg-gray-900 text-white dark:bg-gray-100 dark:text-gray-900`}>
        {t('sidebar.save')}
      </button>
    </div>
  );
}

export function TitleDialog({ initial, open, onClose, onSave }: { initial: string; open: boolean; onClose: () => void; onSave: (title: string) => Promise<boolean> }) {
  const { t } = useTranslation();
  const [title, setTitle] = useState(initial);
  useEffect(() => setTitle(initial), [initial, open]);
  const save = async () => {
    if (await onSave(title)) onClose();
  };
  return (
    <Frame open={open} onOpenChange={(next) => !next && onClose()} title={t('sidebar.editTitle')}>
      <textarea
        aria-label={t('sidebar.editTitle')}
        value={title}
        onChange={(e) => setTitle(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) void save();
        }}
        className="h-24 w-full rounded-lg border border-gray-300 p-2 text-sm dark:border-gray-600 dark:bg-gray-800"
      />
      <SaveButtons onCancel={onClose} onSave={() => void save()} />
    </Frame>
  );
}

export function FolderDialog({
  open,
  onClose,
  onSave,
  initialName = '',
  initialColor = 'amber',
  title,
}: {
  open: boolean;
  onClose: () => void;
  onSave: (name: string, color: FolderColor) => Promise<unknown>;
  initialName?: string;
  initialColor?: FolderColor;
  title: string;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState(initialName);
  const [color, setColor] = useState<FolderColor>(initialColor);
  const [error, setError] = useState(false);
  useEffect(() => {
    setName(initialName);
    setColor(initialColor);
    setError(false);
  }, [open, initialName, initialColor]);
  const save = async () => {
    if (name.trim() === '') {
      setError(true);
      return;
    }
    await onSave(name.trim(), color);
    onClose();
  };
  return (
    <Frame open={open} onOpenChange={(next) => !next && onClose()} title={title}>
      <input
        aria-label={t('sidebar.folderName')}
        placeholder={t('sidebar.folderName')}
        value={name}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => e.key === 'Enter' && void save()}
        className="w-full rounded-lg border border-gray-300 px-2 py-1.5 text-sm dark:border-gray-600 dark:bg-gray-800"
      />
      {error && <p className="mt-1 text-xs text-red-600">{t('sidebar.folderNameEmpty')}</p>}
      <div className="mt-3 flex gap-2" role="radiogroup" aria-label={t('sidebar.folderColor')}>
        {FOLDER_COLORS.map((c) => (
          <button
            key={c}
            type="button"
            role="radio"
            aria-checked={c === color}
            aria-label={c}
            onClick={() => setColor(c)}
            className={`h-6 w-6 rounded-full ${FOLDER_SWATCH[c]} ${c === color ? 'ring-2 ring-gray-900 ring-offset-2 dark:ring-gray-100' : ''}`}
          />
        ))}
      </div>
      <SaveButtons onCancel={onClose} onSave={() => void save()} />
    </Frame>
  );
}

export function ConfirmDialog({ open, text, onCancel, onConfirm }: { open: boolean; text: string; onCancel: () => void; onConfirm: () => void }) {
  const { t } = useTranslation();
  return (
    <Frame open={open} onOpenChange={(next) => !next && onCancel()} title={text}>
      <div className="mt-2 flex justify-end gap-2">
        <button type="button" onClick={onCancel} className={buttonClass}>
          {t('common.cancel')}
        </button>
        <button type="button" onClick={onConfirm} className={`${buttonClass} bg-red-600 text-white`}>
          {t('sidebar.delete')}
        </button>
      </div>
    </Frame>
  );
}

export function PlainDialog({ open, onClose, title, children }: { open: boolean; onClose: () => void; title: string; children: ReactNode }) {
  return (
    <Frame open={open} onOpenChange={(next) => !next && onClose()} title={title}>
      {children}
    </Frame>
  );
}
