// "Folders and meetings": the folders with their meetings (fetched on
// expansion), the meetings in no folder, and renaming and deleting both.
import { ChevronDown, ChevronRight, Pencil, Plus, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import { invoke, logFailure } from '../../lib/bridge';
import { toFolder, toMeetingListEntry, type Folder, type MeetingListEntry } from '../../lib/bridge/records';
import { deleteMeeting, saveMeetingTitle } from '../../lib/commands/meeting';
import { listDuration } from './dashboardFormat';

const COLOURS = ['amber', 'blue', 'emerald', 'violet', 'rose', 'gray'] as const;
// Whole class names, so that the style build finds them.
const DOT: Record<string, string> = {
  amber: 'bg-amber-400',
  blue: 'bg-blue-400',
  emerald: 'bg-emerald-400',
  violet: 'bg-violet-400',
  rose: 'bg-rose-400',
  gray: 'bg-gray-400',
};
const dot = (colour: string) => DOT[colour] ?? DOT.amber;

const folderMeetings = (folderId: string) =>
  invoke<Record<string, unknown>[]>('api_get_folder_meetings', { folderId }).then((list) => list.map(toMeetingListEntry));

type Dialog =
  | { kind: 'newFolder' }
  | { kind: 'editFolder'; folder: Folder }
  | { kind: 'deleteFolder'; folder: Folder }
  | { kind: 'renameMeeting'; meeting: MeetingListEntry }
  | { kind: 'deleteMeeting'; meeting: MeetingListEntry; folderId?: string };

export function FoldersPanel({ meetings, onMeetingsChanged }: { meetings: MeetingListEntry[]; onMeetingsChanged: () => void }) {
  const { t } = useTranslation();
  const [folders, setFolders] = useState<Folder[]>([]);
  const [contents, setContents] = useState<Record<string, MeetingListEntry[]>>({});
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [dialog, setDialog] = useState<Dialog | null>(null);

  const refetch = useCallback(async () => {
    try {
      const list = (await invoke<Record<string, unknown>[]>('api_get_folders')).map(toFolder);
      setFolders(list);
      const entries = await Promise.all(list.map(async (f) => [f.id, await folderMeetings(f.id).catch(() => [])] as const));
      setContents(Object.fromEntries(entries));
    } catch (e) {
      logFailure('[Dashboard]', 'Failed to load folders', e);
    }
  }, []);
  useEffect(() => {
    void refetch();
  }, [refetch, meetings]);

  const filed = new Set(Object.values(contents).flatMap((list) => list.map((m) => m.id)));
  const unfiled = meetings.filter((m) => !filed.has(m.id));

  const toggle = (folder: Folder) => {
    setExpanded((open) => {
      const next = new Set(open);
      if (next.has(folder.id)) next.delete(folder.id);
      else next.add(folder.id);
      return next;
    });
    folderMeetings(folder.id).then(
      (list) => setContents((c) => ({ ...c, [folder.id]: list })),
      (e) => logFailure('[Dashboard]', 'Failed to load folder meetings', e),
    );
  };

  return (
    <section data-testid="folders-panel" className="rounded-lg border border-gray-200 p-4">
      <div className="flex items-center gap-2">
        <h2 className="font-semibold">{t('dashboard.foldersAndMeetings')}</h2>
        <span className="text-xs text-gray-500">
          {t('dashboard.meetingsCount', { count: meetings.length })} · {t('dashboard.foldersCount', { count: folders.length })}
        </span>
        <button type="button" aria-label={t('dashboard.createNewFolder')} className="ml-auto rounded p-1 hover:bg-gray-100" onClick={() => setDialog({ kind: 'newFolder' })}>
          <Plus size={16} />
        </button>
      </div>
      {meetings.length === 0 && folders.length === 0 ? (
        <div className="py-6 text-center text-sm text-gray-500">
          <p className="font-medium">{t('dashboard.noMeetingsYet')}</p>
          <p>{t('dashboard.startFirstRecording')}</p>
        </div>
      ) : (
        <ul className="mt-2 space-y-1">
          {folders.map((folder) => {
            const list = contents[folder.id] ?? [];
            const count = folder.meetingCount || list.length;
            const open = expanded.has(folder.id);
            return (
              <li key={folder.id}>
                <div className="flex items-center gap-1 text-sm">
                  <button type="button" className="flex flex-1 items-center gap-1 text-left" aria-expanded={open} onClick={() => toggle(folder)}>
                    {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
                    <span className={`inline-block h-2 w-2 rounded-full ${dot(folder.color)}`} />
                    <span className="font-medium">{folder.name}</span>
                    {count > 0 ? <span className="text-xs text-gray-500">{count}</span> : null}
                  </button>
                  <button type="button" aria-label={t('dashboard.editFolder')} onClick={() => setDialog({ kind: 'editFolder', folder })}>
                    <Pencil size={13} />
                  </button>
                  <button type="button" aria-label={t('dashboard.deleteFolder')} onClick={() => setDialog({ kind: 'deleteFolder', folder })}>
                    <Trash2 size={13} />
                  </button>
                </div>
                {open ? (
                  list.length === 0 ? (
                    <p className="ml-6 text-xs text-gray-500">{t('dashboard.noMeetingsInFolder')}</p>
                  ) : (
                    <ul className="ml-6">
                      {list.map((m) => (
                        <MeetingRow key={m.id} meeting={m} onRename={() => setDialog({ kind: 'renameMeeting', meeting: m })} onDelete={() => setDialog({ kind: 'deleteMeeting', meeting: m, folderId: folder.id })} />
                      ))}
                    </ul>
                  )
                ) : null}
              </li>
            );
          })}
          {unfiled.length > 0 ? (
            <li>
              <p className="mt-2 text-xs font-medium uppercase text-gray-500">{t('dashboard.unfiled')}</p>
              <ul>
                {unfiled.map((m) => (
                  <MeetingRow key={m.id} meeting={m} onRename={() => setDialog({ kind: 'renameMeeting', meeting: m })} onDelete={() => setDialog({ kind: 'deleteMeeting', meeting: m })} />
                ))}
              </ul>
            </li>
          ) : null}
        </ul>
      )}
      {dialog ? (
        <PanelDialog dialog={dialog} onClose={() => setDialog(null)} onFoldersChanged={refetch} onMeetingsChanged={onMeetingsChanged} />
      ) : null}
    </section>
  );
}

function MeetingRow({ meeting, onRename, onDelete }: { meeting: MeetingListEntry; onRename: () => void; onDelete: () => void }) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const date = new Date(meeting.createdAt);
  const when = Number.isNaN(date.getTime())
    ? meeting.createdAt
    : date.toLocaleString(i18n.language, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
  return (
    <li className="group flex items-center gap-2 py-1 text-sm">
      <button type="button" className="flex-1 truncate text-left hover:underline" onClick={() => void navigate(`/meeting-details?id=${encodeURIComponent(meeting.id)}`)}>
        {meeting.title || t('dashboard.untitled')}
      </button>
      <span className="text-xs text-gray-500">
        {when}
        {meeting.durationSeconds && meeting.durationSeconds > 0 ? ` · ${listDuration(meeting.durationSeconds)}` : ''}
      </span>
      <button type="button" aria-label={t('meeting.rename')} onClick={onRename}>
        <Pencil size={13} />
      </button>
      <button type="button" aria-label={t('meeting.delete')} onClick={onDelete}>
        <Trash2 size={13} />
      </button>
    </li>
  );
}

function Frame({ title, children, onClose }: { title: string; children: ReactNode; onClose: () => void }) {
  return (
    <div role="dialog" aria-modal="true" aria-label={title} className="fixed inset-0 z-40 flex items-center justify-center bg-black/30" onClick={onClose}>
      <div className="w-96 rounded bg-white p-4 shadow-lg" onClick={(e) => e.stopPropagation()}>
        <h3 className="mb-2 font-semibold">{title}</h3>
        {children}
      </div>
    </div>
  );
}

function PanelDialog({
  dialog,
  onClose,
  onFoldersChanged,
  onMeetingsChanged,
}: {
  dialog: Dialog;
  onClose: () => void;
  onFoldersChanged: () => Promise<void>;
  onMeetingsChanged: () => void;
}) {
  const { t } = useTranslation();
  const initialName =
    dialog.kind === 'editFolder' ? dialog.folder.name : dialog.kind === 'renameMeeting' ? dialog.meeting.title : '';
  const [name, setName] = useState(initialName);
  const [colour, setColour] = useState(dialog.kind === 'editFolder' ? dialog.folder.color || 'amber' : 'amber');
  const buttons = (onConfirm: () => void, label: string) => (
    <div className="mt-3 flex justify-end gap-2">
      <button type="button" className="px-3 py-1 text-sm" onClick={onClose}>
        {t('common.cancel')}
      </button>
      <button type="button" className="rounded bg-gray-900 px-3 py-1 text-sm text-white" onClick={onConfirm}>
        {label}
      </button>
    </div>
  );

  const saveFolder = async () => {
    const trimmed = name.trim();
    try {
      if (dialog.kind === 'newFolder') {
        if (!trimmed) {
          toast.error(t('dashboard.folderNameEmpty'));
          return;
        }
        await invoke('api_create_folder', { name: trimmed, color: colour });
      } else if (dialog.kind === 'editFolder') {
        if (!trimmed) return;
        await invoke('api_rename_folder', { folderId: dialog.folder.id, name: trimmed });
        if (colour !== dialog.folder.color) await invoke('api_update_folder_color', { folderId: dialog.folder.id, color: colour });
      }
      onClose();
      await onFoldersChanged();
    } catch (e) {
      logFailure('[Dashboard]', 'Folder change failed', e);
    }
  };

  if (dialog.kind === 'newFolder' || dialog.kind === 'editFolder')
    return (
      <Frame title={dialog.kind === 'newFolder' ? t('dashboard.createNewFolder') : t('dashboard.editFolder')} onClose={onClose}>
        <input
          autoFocus
          value={name}
          placeholder={t('dashboard.folderPlaceholder')}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') void saveFolder();
            if (e.key === 'Escape') onClose();
          }}
          className="w-full rounded border border-gray-300 px-2 py-1 text-sm"
        />
        <div className="mt-2 flex gap-1" role="radiogroup" aria-label={t('dashboard.folderColour')}>
          {COLOURS.map((c) => (
            <button key={c} type="button" role="radio" aria-checked={colour === c} aria-label={c} onClick={() => setColour(c)} className={`h-5 w-5 rounded-full ${dot(c)} ${colour === c ? 'ring-2 ring-gray-900' : ''}`} />
          ))}
        </div>
        {buttons(() => void saveFolder(), t('common.save'))}
      </Frame>
    );

  if (dialog.kind === 'deleteFolder')
    return (
      <Frame title={t('dashboard.deleteFolder')} onClose={onClose}>
        <p className="text-sm">{t('dashboard.deleteFolderConfirm', { name: dialog.folder.name })}</p>
        {buttons(async () => {
          try {
            await invoke('api_delete_folder', { folderId: dialog.folder.id });
          } catch (e) {
            logFailure('[Dashboard]', 'Failed to delete folder', e);
          }
          onClose();
          await onFoldersChanged();
        }, t('meeting.delete'))}
      </Frame>
    );

  if (dialog.kind === 'renameMeeting') {
    const save = async () => {
      const trimmed = name.trim();
      if (!trimmed) {
        toast.error(t('dashboard.noteTitleRequired'));
        return;
      }
      try {
        await saveMeetingTitle(dialog.meeting.id, trimmed);
        toast.success(t('dashboard.titleUpdated'));
        onClose();
        onMeetingsChanged();
      } catch {
        toast.error(t('dashboard.failedUpdateTitle'));
      }
    };
    return (
      <Frame title={t('dashboard.editNoteTitle')} onClose={onClose}>
        <textarea
          autoFocus
          rows={2}
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) void save();
            if (e.key === 'Escape') onClose();
          }}
          className="w-full rounded border border-gray-300 px-2 py-1 text-sm"
        />
        {buttons(() => void save(), t('common.save'))}
      </Frame>
    );
  }

  const remove = async () => {
    try {
      await deleteMeeting(dialog.meeting.id);
      toast.success(t('dashboard.noteDeleted'));
      onClose();
      onMeetingsChanged();
      if (dialog.folderId) {
        await onFoldersChanged();
      }
    } catch {
      toast.error(t('dashboard.failedDeleteNote'));
    }
  };
  return (
    <Frame title={t('meeting.delete')} onClose={onClose}>
      <p className="text-sm">{t('dashboard.deleteNoteConfirm')}</p>
      {buttons(() => void remove(), t('meeting.delete'))}
    </Frame>
  );
}
