// The frame of the settings dialogs: a cover over the window, a card at most
// 90 % of the window high with a header, a scrolling middle and a footer.
import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

interface Props {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  description?: ReactNode;
  icon?: ReactNode;
  width?: string;
  footer?: ReactNode;
  children: ReactNode;
}

export function DialogFrame({ open, onClose, title, description, icon, width = 'w-[min(640px,95vw)]', footer, children }: Props) {
  const { t } = useTranslation();
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/50" />
        <Dialog.Content
          {...(description ? {} : { 'aria-describedby': undefined })}
          className={`fixed left-1/2 top-1/2 z-50 flex max-h-[90vh] ${width} -translate-x-1/2 -translate-y-1/2 flex-col rounded-lg bg-white shadow-xl dark:bg-gray-900`}
        >
          <header className="flex items-start gap-2 border-b border-gray-200 p-4 dark:border-gray-700">
            {icon}
            <div className="flex-1">
              <Dialog.Title className="text-lg font-semibold">{title}</Dialog.Title>
              {description ? <Dialog.Description className="text-sm text-gray-600 dark:text-gray-400">{description}</Dialog.Description> : null}
            </div>
            <Dialog.Close aria-label={t('common.close')} className="rounded p-1 hover:bg-gray-100 dark:hover:bg-gray-800">
              <X className="h-4 w-4" aria-hidden />
            </Dialog.Close>
          </header>
          <div className="flex-1 space-y-4 overflow-y-auto p-4 text-sm">{children}</div>
          {footer ? <footer className="flex items-center gap-2 border-t border-gray-200 p-4 dark:border-gray-700">{footer}</footer> : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
