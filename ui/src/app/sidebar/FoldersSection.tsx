// The folders of the sidebar: each expands to its meetings.
import { ChevronDown, ChevronRight, FolderPlus, Pencil, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { FOLDER_SWATCH, FolderDialog } from './dialogs';
import type { FolderEntry } from './services';
import { useSidebar } from './SidebarProvider';

export function FoldersSection() {
  const { t } = useTranslation();
  const { folders, folderMeetings, getFolderMeetings, createFolder, renameFolder, updateFolderColor, deleteFolder, openMeeting, setSelectedFolderId } =
    useSidebar();
  const [open, setOpen] = useState(true);
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<FolderEntry | null>(null);

  const toggle = (folder: FolderEntry) => {
    const next = new Set(expanded);
    if (next.has(folder.id)) next.delete(folder.id);
    else {
      next.add(folder.id);
      setSelectedFolderId(folder.id);
      void getFolderMeetings(folder.id);
    }
    setExpanded(next);
  };

  return (
    <section data-folders className="px-2">
      <div className="flex items-center justify-between px-1 py-1">
        <button type="button" onClick={() => setOpen(!open)} className="flex items-center gap-1 text-xs font-semibold uppercase tracking-wide text-gray-500">
          {open ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
          {t('sidebar.folders')} <span className="font-normal">({folders.length})</span>
        </button>
        <button type="button" aria-label={t('sidebar.newFolder')} title={t('sidebar.newFolder')} onClick={() => setCreating(true)} className="rounded p-1 text-gray-500 hover:bg-white/60">
          <FolderPlus size={14} />
        </button>
      </div>
      {open && (
        <ul className="max-h-48 overflow-y-auto">
          {folders.map((folder) => (
            <li key={folder.id} data-folder={folder.id}>
              <div className="group flex items-center gap-2 rounded px-1 py-1 hover:bg-white/50 dark:hover:bg-gray-800/60">
                <button type="button" onClick={() => toggle(folder)} className="flex min-w-0 flex-1 items-center gap-2 text-left text-sm">
                  <span className={`h-2.5 w-2.5 shrink-0 rounded-full ${FOLDER_SWATCH[folder.color]}`} />
                  <span className="truncate">{folder.name}</span>
                  <span className="text-xs text-gray-500">{folderMeetings[folder.id]?.length ?? folder.meetingCount}</span>
                </button>
                <button type="button" aria-label={t('sidebar.editFolder')} onClick={() => setEditing(folder)} className="hidden rounded p-0.5 text-gray-500 group-hover:block">
                  <Pencil size={12} />
                </button>
                <button type="button" aria-label={t('sidebar.deleteFolder')} onClick={() => void deleteFolder(folder.id)} className="hidden rounded p-0.5 text-gray-500 group-hover:block">
                  <Trash2 size={12} />
                </button>
              </div>
              {expanded.has(folder.id) && (
                <ul className="ml-5 border-l border-gray-200 pl-2 dark:border-gray-700">
                  {(folderMeetings[folder.id] ?? []).length === 0 ? (
                    <li className="py-1 text-xs text-gray-500">{t('sidebar.noNotesInFolder')}</li>
                  ) : (
                    folderMeetings[folder.id].map((meeting) => (
                      <li key={meeting.id}>
                        <button type="button" onClick={() => void openMeeting(meeting.id)} className="w-full truncate py-1 text-left text-sm">
                          {meeting.title}
                        </button>
                      </li>
                    ))
                  )}
                </ul>
              )}
            </li>
          ))}
        </ul>
      )}
      <FolderDialog open={creating} title={t('sidebar.newFolder')} onClose={() => setCreating(false)} onSave={(name, color) => createFolder(name, color)} />
      <FolderDialog
        open={editing !== null}
        title={t('sidebar.editFolder')}
        initialName={editing?.name}
        initialColor={editing?.color}
        onClose={() => setEditing(null)}
        onSave={async (name, color) => {
          if (!editing) return;
          if (name !== editing.name) await renameFolder(editing.id, name);
          if (color !== editing.color) await updateFolderColor(editing.id, color);
        }}
      />
    </section>
  );
}
