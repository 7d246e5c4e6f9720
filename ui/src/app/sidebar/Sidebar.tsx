// The left column of the main window: navigation, search, folders, the
// notes list and the recording controls; collapsible and resizable.
import * as Tooltip from '@radix-ui/react-tooltip';
import { CheckSquare, ChevronsLeft, ChevronsRight, Home, Info, Mic, NotebookText, Search, Settings, Square, X } from 'lucide-react';
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { AboutDialog } from '../about/AboutDialog';
import { useRecordingState } from '../recording/RecordingStateProvider';
import { ConfirmDialog, TitleDialog } from './dialogs';
import { FoldersSection } from './FoldersSection';
import type { RowActions } from './MeetingRow';
import { NotesList } from './NotesList';
import { NotificationBell } from '../../pages/notifications/NotificationBell';
import { RecordingArea } from './RecordingArea';
import type { MeetingEntry } from './services';
import { clampSidebarWidth, filterMeetings, useSidebar } from './SidebarProvider';

const SEARCH_DEBOUNCE_MS = 300;

function IconButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <button type="button" aria-label={label} onClick={onClick} className="flex h-10 w-10 items-center justify-center rounded-lg text-gray-700 hover:bg-white/60 dark:text-gray-200 dark:hover:bg-gray-800">
          {children}
        </button>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content side="right" className="z-50 rounded-md bg-gray-900 px-2 py-1 text-xs text-white">
          {label}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

/** Drags the right edge: the width follows the pointer within its bounds. */
function ResizeHandle({ onWidth }: { onWidth: (width: number) => void }) {
  const start = (event: React.PointerEvent) => {
    event.preventDefault();
    const body = document.body.style;
    const previous = { userSelect: body.userSelect, cursor: body.cursor };
    body.userSelect = 'none';
    body.cursor = 'col-resize';
    const move = (e: PointerEvent) => onWidth(clampSidebarWidth(e.clientX));
    const end = () => {
      body.userSelect = previous.userSelect;
      body.cursor = previous.cursor;
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
  };
  return (
    <div
      data-resize-handle
      role="separator"
      aria-orientation="vertical"
      onPointerDown={start}
      className="absolute right-0 top-0 z-10 h-full w-1.5 cursor-col-resize hover:bg-indigo-300/50"
    />
  );
}

export function Sidebar() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const sidebar = useSidebar();
  const { hasActiveRecording, isRecording } = useRecordingState();
  const [query, setQuery] = useState('');
  const [aboutOpen, setAboutOpen] = useState(false);
  const [renaming, setRenaming] = useState<MeetingEntry | null>(null);
  const [deleting, setDeleting] = useState<MeetingEntry | null>(null);
  const { searchTranscripts, meetings, searchResults } = sidebar;

  useEffect(() => {
    const timer = setTimeout(() => void searchTranscripts(query), query.trim() === '' ? 0 : SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [query, searchTranscripts]);

  const shown = useMemo(() => filterMeetings(meetings, query, searchResults), [meetings, query, searchResults]);
  const actions: RowActions = { onRename: setRenaming, onDelete: setDeleting };

  if (sidebar.isCollapsed)
    return (
      <aside data-sidebar="collapsed" className="fixed left-0 top-0 z-30 flex h-screen w-[4.5rem] flex-col items-center gap-1 border-r border-white/40 bg-white/40 pt-9 backdrop-blur dark:border-gray-800 dark:bg-gray-900/60">
        <IconButton label={t('sidebar.expand')} onClick={sidebar.toggleCollapse}>
          <ChevronsRight size={18} />
        </IconButton>
        <IconButton label={t('sidebar.dashboard')} onClick={() => navigate('/')}>
          <Home size={18} />
        </IconButton>
        <IconButton label={t('sidebar.actionItems')} onClick={() => navigate('/action-items')}>
          <CheckSquare size={18} />
        </IconButton>
        <IconButton label={hasActiveRecording || isRecording ? t('sidebar.stopRecording') : t('sidebar.startRecording')} onClick={sidebar.handleRecordingToggle}>
          {hasActiveRecording || isRecording ? <Square size={18} className="text-red-600" /> : <Mic size={18} />}
        </IconButton>
        <IconButton label={t('sidebar.yourNotes')} onClick={sidebar.toggleCollapse}>
          <NotebookText size={18} />
        </IconButton>
        <div className="mt-auto mb-3 flex flex-col gap-1">
          <IconButton label={t('sidebar.settings')} onClick={() => navigate('/settings')}>
            <Settings size={18} />
          </IconButton>
          <IconButton label={t('sidebar.about')} onClick={() => setAboutOpen(true)}>
            <Info size={18} />
          </IconButton>
        </div>
        <AboutDialog open={aboutOpen} onOpenChange={setAboutOpen} />
      </aside>
    );

  return (
    <aside
      data-sidebar="expanded"
      style={{ width: sidebar.sidebarWidth }}
      className="fixed left-0 top-0 z-30 flex h-screen flex-col border-r border-white/40 bg-white/40 pt-8 backdrop-blur dark:border-gray-800 dark:bg-gray-900/60"
    >
      <ResizeHandle onWidth={sidebar.setSidebarWidth} />
      <div className="flex items-center gap-2 px-3 pb-2">
        <img src="/velmaris.svg" alt="" className="h-7 w-7" />
        <span className="flex-1 text-lg font-semibold text-gray-900 dark:text-gray-100">Velmaris</span>
        <NotificationBell />
        <IconButton label={t('sidebar.dashboard')} onClick={() => navigate('/')}>
          <Home size={16} />
        </IconButton>
        <IconButton label={t('sidebar.collapse')} onClick={sidebar.toggleCollapse}>
          <ChevronsLeft size={16} />
        </IconButton>
      </div>
      <div className="px-3 pb-2">
        <div className="flex items-center gap-2 rounded-lg border border-gray-300 bg-white/70 px-2 dark:border-gray-700 dark:bg-gray-800/70">
          <Search size={14} className="text-gray-500" />
          <input
            type="search"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            placeholder={t('sidebar.searchPlaceholder')}
            aria-label={t('sidebar.searchPlaceholder')}
            className="h-9 flex-1 bg-transparent text-sm outline-none"
          />
          {query !== '' && (
            <button type="button" aria-label={t('sidebar.clearSearch')} onClick={() => setQuery('')} className="text-gray-500">
              <X size={14} />
            </button>
          )}
        </div>
      </div>
      <nav className="px-2 pb-2">
        <button
          type="button"
          onClick={() => {
            sidebar.setCurrentMeeting(null);
            navigate('/action-items');
          }}
          className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-sm hover:bg-white/60 dark:hover:bg-gray-800"
        >
          <CheckSquare size={16} />
          {t('sidebar.actionItems')}
        </button>
      </nav>
      <FoldersSection />
      <div className="flex min-h-0 flex-1 flex-col px-2 pt-2">
        <h2 className="px-1 pb-1 text-xs font-semibold uppercase tracking-wide text-gray-500">
          {t('sidebar.yourNotes')} <span className="font-normal">({shown.length})</span>
        </h2>
        <NotesList meetings={shown} actions={actions} />
      </div>
      <div className="border-t border-white/40 dark:border-gray-800">
        <RecordingArea />
        <div className="flex items-center gap-1 px-2 pb-2">
          <IconButton label={t('sidebar.settings')} onClick={() => navigate('/settings')}>
            <Settings size={16} />
          </IconButton>
          <IconButton label={t('sidebar.about')} onClick={() => setAboutOpen(true)}>
            <Info size={16} />
          </IconButton>
        </div>
      </div>
      <TitleDialog
        open={renaming !== null}
        initial={renaming?.title ?? ''}
        onClose={() => setRenaming(null)}
        onSave={(title) => (renaming ? sidebar.renameMeeting(renaming.id, title) : Promise.resolve(false))}
      />
      <ConfirmDialog
        open={deleting !== null}
        text={t('dashboard.deleteNoteConfirm')}
        onCancel={() => setDeleting(null)}
        onConfirm={() => {
          if (deleting) void sidebar.deleteMeeting(deleting.id);
          setDeleting(null);
        }}
      />
      <AboutDialog open={aboutOpen} onOpenChange={setAboutOpen} />
    </aside>
  );
}
