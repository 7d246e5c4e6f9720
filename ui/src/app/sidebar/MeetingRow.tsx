// One meeting in the sidebar: title, status, lock, transcript matches and its menu.
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { Lock, MoreHorizontal } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { useRecordingState } from '../recording/RecordingStateProvider';
import type { MeetingEntry } from './services';
import { MatchPreview } from './MatchPreview';
import { PREVIEW_HIDE_DELAY_MS } from './previewPlacement';
import { useSidebar } from './SidebarProvider';
import { statusLabelKey } from './statusLabel';

const MENU = 'z-50 min-w-36 rounded-lg border border-gray-200 bg-white p-1 text-sm shadow-lg dark:border-gray-700 dark:bg-gray-900';
const ITEM =
  'cursor-pointer rounded px-2 py-1.5 outline-none data-[disabled]:cursor-default data-[disabled]:opacity-50 data-[highlighted]:bg-gray-100 dark:data-[highlighted]:bg-gray-800';

export interface RowActions {
  onRename: (meeting: MeetingEntry) => void;
  onDelete: (meeting: MeetingEntry) => void;
}

/** Shown on hover or on a click of the count; hidden a moment after the pointer leaves, unless it moves onto the preview. */
function useMatchPreview() {
  const [open, setOpen] = useState(false);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancelHide = useCallback(() => {
    if (hideTimer.current) clearTimeout(hideTimer.current);
    hideTimer.current = null;
  }, []);
  const show = useCallback(() => {
    cancelHide();
    setOpen(true);
  }, [cancelHide]);
  const hideSoon = useCallback(() => {
    cancelHide();
    hideTimer.current = setTimeout(() => setOpen(false), PREVIEW_HIDE_DELAY_MS);
  }, [cancelHide]);
  const close = useCallback(() => {
    cancelHide();
    setOpen(false);
  }, [cancelHide]);
  useEffect(() => cancelHide, [cancelHide]);
  return { open, show, hideSoon, close };
}

export function MeetingRow({ meeting, actions }: { meeting: MeetingEntry; actions: RowActions }) {
  const { t } = useTranslation();
  const { meetingStatusById } = useRecordingState();
  const { currentMeeting, openMeeting, searchResults, searchQuery, getMeetingFolder, folders, moveMeetingToFolder, refetchFolders } =
    useSidebar();
  const pageStatus = meetingStatusById[meeting.id];
  const labelKey = statusLabelKey(pageStatus, meeting.status);
  const hits = searchResults.filter((hit) => hit.id === meeting.id);
  const matches = hits.length;
  const row = useRef<HTMLDivElement>(null);
  const preview = useMatchPreview();
  const folder = getMeetingFolder(meeting.id);
  const selected = currentMeeting?.id === meeting.id;
  const moveTo = async (folderId: string | null, name: string) => {
    if (!(await moveMeetingToFolder(meeting.id, folderId))) return;
    if (folderId) toast.success(`${t('sidebar.addedToFolder')} ${name}`);
    else toast.success(t('sidebar.removedFromFolder'));
    setTimeout(() => void refetchFolders(), 100);
  };
  return (
    <div
      ref={row}
      data-meeting-row={meeting.id}
      onMouseEnter={matches > 0 ? preview.show : undefined}
      onMouseLeave={preview.hideSoon}
      className={`group flex h-[68px] items-center gap-2 rounded-lg px-2 ${
        selected ? 'bg-white/80 dark:bg-gray-800' : 'hover:bg-white/50 dark:hover:bg-gray-800/60'
      }`}
    >
      <button type="button" onClick={() => void openMeeting(meeting.id)} className="min-w-0 flex-1 text-left">
        <span className="flex items-center gap-1">
          {meeting.is_private && <Lock size={12} aria-label={t('sidebar.privateMeeting')} className="shrink-0 text-gray-500" />}
          <span data-meeting-title className="truncate text-sm font-medium text-gray-900 dark:text-gray-100">
            {meeting.title}
          </span>
        </span>
        <span className="mt-0.5 flex items-center gap-2 text-xs text-gray-500">
          {labelKey && (
            <span data-status={pageStatus ?? 'interrupted'} className="rounded bg-gray-100 px-1.5 dark:bg-gray-700">
              {t(labelKey)}
            </span>
          )}
          <span className="truncate">{folder ? folder.name : t('sidebar.unfiled')}</span>
        </span>
      </button>
      {matches > 0 && (
        <button
          type="button"
          data-match-count
          aria-haspopup="dialog"
          aria-expanded={preview.open}
          onClick={preview.show}
          className="shrink-0 rounded px-1.5 py-0.5 text-xs text-indigo-600 hover:bg-indigo-50 dark:text-indigo-300 dark:hover:bg-indigo-950"
        >
          {t('sidebar.matchCount', { count: matches })}
        </button>
      )}
      {preview.open && matches > 0 && (
        <MatchPreview
          anchor={row}
          hits={hits}
          query={searchQuery}
          onOpenMatch={(hit) => {
            preview.close();
            void openMeeting(meeting.id, hit.match_context);
          }}
          onClose={preview.close}
          onPointerEnter={preview.show}
          onPointerLeave={preview.hideSoon}
        />
      )}
      <DropdownMenu.Root>
        <DropdownMenu.Trigger
          aria-label={t('sidebar.meetingActions')}
          className="rounded p-1 text-gray-500 opacity-0 hover:bg-gray-200 focus:opacity-100 group-hover:opacity-100 dark:hover:bg-gray-700"
        >
          <MoreHorizontal size={16} />
        </DropdownMenu.Trigger>
        <DropdownMenu.Portal>
          <DropdownMenu.Content className={MENU}>
            <DropdownMenu.Item className={ITEM} onSelect={() => actions.onRename(meeting)}>
              {t('sidebar.rename')}
            </DropdownMenu.Item>
            <DropdownMenu.Sub>
              <DropdownMenu.SubTrigger className={ITEM}>{t('sidebar.moveToFolder')}</DropdownMenu.SubTrigger>
              <DropdownMenu.Portal>
                <DropdownMenu.SubContent className={MENU}>
                  {folders.length === 0 && <div className="px-2 py-1.5 text-gray-500">{t('sidebar.noFoldersYet')}</div>}
                  {folders.map((f) => (
                    <DropdownMenu.Item key={f.id} disabled={f.id === folder?.id} className={ITEM} onSelect={() => void moveTo(f.id, f.name)}>
                      {f.name}
                    </DropdownMenu.Item>
                  ))}
                  {folder && (
                    <DropdownMenu.Item className={ITEM} onSelect={() => void moveTo(null, '')}>
                      {t('sidebar.removeFromFolder')}
                    </DropdownMenu.Item>
                  )}
                </DropdownMenu.SubContent>
              </DropdownMenu.Portal>
            </DropdownMenu.Sub>
            {pageStatus !== 'recording' && (
              <DropdownMenu.Item className="cursor-pointer rounded px-2 py-1.5 text-red-600 outline-none data-[highlighted]:bg-red-50 dark:data-[highlighted]:bg-red-950" onSelect={() => actions.onDelete(meeting)}>
                {t('sidebar.delete')}
              </DropdownMenu.Item>
            )}
          </DropdownMenu.Content>
        </DropdownMenu.Portal>
      </DropdownMenu.Root>
    </div>
  );
}
