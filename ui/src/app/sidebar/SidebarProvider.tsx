// The state behind the left column: meetings, folders and their meetings,
// the transcript search, the current meeting, width and collapse, and the
// flush hook through which the meeting page saves pending edits.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { toast } from 'sonner';
import { emit, errorText, logFailure } from '../../lib/bridge';
import { useBridgeEvent } from '../../lib/bridge/subscription';
import type { DeviceSelection } from '../devices/AudioDeviceSelector';
import { trackClick } from '../recording/analytics';
import { useRecordingState } from '../recording/RecordingStateProvider';
import { configureSummaryWatch, useFinalizationWatch } from '../../pages/meeting/sharedWatch';
import { useSummaryHandOff } from '../../pages/meeting/summaryRequest';
import { trackEvent } from '../services';
import { createStateHolder } from '../stateHolder';
import {
  cleanTitle,
  getSidebarServices,
  nativeFolders,
  type FolderColor,
  type FolderEntry,
  type MeetingEntry,
  type SearchHit,
} from './services';

const LOG = '[SidebarProvider]';
export const SIDEBAR_MIN_WIDTH = 256;
export const SIDEBAR_MAX_WIDTH = 400;
export const SIDEBAR_DEFAULT_WIDTH = 328;
export const COLLAPSED_WIDTH = '4.5rem';
export const LIST_RETRY_DELAYS_MS = [2000, 4000, 8000];
export const FOLDERS_CHANGED = 'velmaris:folders-changed';
export const FOLDER_MEETINGS_CHANGED = 'velmaris:folder-meetings-changed';

export interface CurrentMeeting {
  id: string;
  title: string;
}

export interface SidebarValue {
  meetings: MeetingEntry[];
  folders: FolderEntry[];
  folderMeetings: Record<string, MeetingEntry[]>;
  selectedFolderId: string | null;
  currentMeeting: CurrentMeeting | null;
  isCollapsed: boolean;
  sidebarWidth: number;
  searchResults: SearchHit[];
  /** The query the current search results answer. */
  searchQuery: string;
  isSearching: boolean;
  isRecording: boolean;
  hasActiveRecording: boolean;
  refetchMeetings: () => Promise<void>;
  searchTranscripts: (query: string) => Promise<void>;
  createFolder: (name: string, color?: FolderColor) => Promise<FolderEntry | null>;
  renameFolder: (id: string, name: string) => Promise<boolean>;
  updateFolderColor: (id: string, color: FolderColor) => Promise<void>;
  deleteFolder: (id: string) => Promise<void>;
  moveMeetingToFolder: (meetingId: string, folderId: string | null) => Promise<boolean>;
  reorderFolders: (ids: string[]) => Promise<void>;
  refetchFolders: () => Promise<void>;
  getFolderMeetings: (folderId: string) => Promise<MeetingEntry[]>;
  getMeetingFolder: (meetingId: string) => FolderEntry | null;
  updateMeetingTitleInCache: (id: string, title: string) => void;
  removeMeetingFromCache: (id: string) => void;
  setSelectedFolderId: (id: string | null) => void;
  toggleCollapse: () => void;
  setSidebarWidth: (width: number) => void;
  setCurrentMeeting: (meeting: CurrentMeeting | null) => void;
  handleRecordingToggle: () => void;
  registerFlushCallback: (callback: (() => Promise<void>) | null) => void;
  flushPendingSave: () => Promise<void>;
  /** The devices chosen in the sidebar's dialog; a start from the sidebar records with them. */
  audioDevices: DeviceSelection;
  setAudioDevices: (selection: DeviceSelection) => void;
  openMeeting: (id: string, scrollToSource?: string) => Promise<void>;
  renameMeeting: (id: string, title: string) => Promise<boolean>;
  deleteMeeting: (id: string) => Promise<boolean>;
}

const holder = createStateHolder<SidebarValue>('SidebarContext', 'useSidebar must be used within a SidebarProvider');
export const useSidebar = holder.use;
/** The sidebar state, or undefined outside its provider (parts that also render alone). */
export const useOptionalSidebar = holder.useOptional;

export const clampSidebarWidth = (x: number) => Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, Math.round(x)));

/** The filter of the notes list over titles and transcript matches. */
export function filterMeetings(meetings: readonly MeetingEntry[], query: string, results: readonly SearchHit[]): MeetingEntry[] {
  const needle = query.trim().toLowerCase();
  if (needle === '') return [...meetings];
  const matched = new Set(results.map((hit) => hit.id));
  return meetings.filter((meeting) => matched.has(meeting.id) || meeting.title.toLowerCase().includes(needle));
}

const byPosition = (a: FolderEntry, b: FolderEntry) => a.position - b.position;

export function SidebarProvider({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  // Saved recordings are handed to the summary and followed until their notes are made.
  useSummaryHandOff();
  useFinalizationWatch();
  const navigate = useNavigate();
  const location = useLocation();
  const recording = useRecordingState();
  const [meetings, setMeetings] = useState<MeetingEntry[]>([]);
  const [folders, setFolders] = useState<FolderEntry[]>([]);
  const [folderMeetings, setFolderMeetings] = useState<Record<string, MeetingEntry[]>>({});
  const [selectedFolderId, setSelectedFolderIdState] = useState<string | null>(null);
  const [currentMeeting, setCurrentMeeting] = useState<CurrentMeeting | null>(null);
  const [isCollapsed, setCollapsed] = useState(false);
  const [sidebarWidth, setWidth] = useState(SIDEBAR_DEFAULT_WIDTH);
  const [searchResults, setSearchResults] = useState<SearchHit[]>([]);
  const [searchQuery, setSearchQuery] = useState('');
  const [isSearching, setSearching] = useState(false);
  const [audioDevices, setAudioDevices] = useState<DeviceSelection>({ micDevice: null, systemDevice: null });
  const devicesRef = useRef(audioDevices);
  devicesRef.current = audioDevices;
  const flushCallback = useRef<(() => Promise<void>) | null>(null);
  const currentRef = useRef(currentMeeting);
  currentRef.current = currentMeeting;
  const meetingsRef = useRef(meetings);
  meetingsRef.current = meetings;
  const foldersRef = useRef(folders);
  foldersRef.current = folders;
  const folderMeetingsRef = useRef(folderMeetings);
  folderMeetingsRef.current = folderMeetings;

  const refetchMeetings = useCallback(async () => {
    try {
      const list = await getSidebarServices().meetings.list();
      setMeetings(list);
      trackEvent('backend_connection', { connected: 'true' }).catch(() => {});
    } catch (error) {
      logFailure(LOG, 'Failed to fetch meetings', error);
      trackEvent('backend_connection', { connected: 'false', error: errorText(error) || 'Unknown error' }).catch(() => {});
    }
  }, []);

  // Finished notes bring the model's title: the list reads the meetings again.
  useEffect(
    () => configureSummaryWatch({ refetchMeetings: () => void refetchMeetings(), currentMeetingId: () => currentRef.current?.id ?? null }),
    [refetchMeetings],
  );

  const mergeNativeFolders = useCallback(async () => {
    try {
      const native = await nativeFolders();
      setFolders((previous) => {
        const merged = new Map(previous.map((folder) => [folder.id, folder]));
        for (const folder of native) merged.set(folder.id, folder);
        return [...merged.values()].sort(byPosition);
      });
    } catch (error) {
      logFailure(LOG, 'Failed to merge the local folders', error);
    }
  }, []);

  const fetchFolderList = useCallback(async (): Promise<FolderEntry[]> => {
    try {
      const list = (await getSidebarServices().folders.list()).sort(byPosition);
      setFolders(list);
      return list;
    } catch (error) {
      logFailure(LOG, 'Failed to fetch folders', error);
      return [];
    }
  }, []);

  const refetchFolders = useCallback(async () => {
    const list = await fetchFolderList();
    const fetched: Record<string, MeetingEntry[]> = {};
    await Promise.all(
      list.map(async (folder) => {
        try {
          fetched[folder.id] = await getSidebarServices().folders.getMeetings(folder.id);
        } catch (error) {
          logFailure(LOG, `Failed to fetch the meetings of folder ${folder.id}`, error);
        }
      }),
    );
    setFolderMeetings((previous) => ({ ...fetched, ...previous, ...fetched }));
    await mergeNativeFolders();
  }, [fetchFolderList, mergeNativeFolders]);

  const getFolderMeetings = useCallback(async (folderId: string) => {
    try {
      const list = await getSidebarServices().folders.getMeetings(folderId);
      setFolderMeetings((previous) => ({ ...previous, [folderId]: list }));
      return list;
    } catch (error) {
      logFailure(LOG, `Failed to fetch the meetings of folder ${folderId}`, error);
      return folderMeetingsRef.current[folderId] ?? [];
    }
  }, []);

  // Mount: the list (retried while empty), then the folders.
  useEffect(() => {
    let cancelled = false;
    const timers: ReturnType<typeof setTimeout>[] = [];
    const attempt = async (index: number) => {
      await refetchMeetings();
      if (cancelled || meetingsRef.current.length > 0 || index >= LIST_RETRY_DELAYS_MS.length) return;
      timers.push(setTimeout(() => void attempt(index + 1), LIST_RETRY_DELAYS_MS[index]));
    };
    void attempt(0);
    void refetchFolders();
    return () => {
      cancelled = true;
      timers.forEach(clearTimeout);
    };
  }, [refetchMeetings, refetchFolders]);

  useBridgeEvent<{ meeting_id?: string; meeting_title?: string }>(
    'recording-started',
    ({ payload }) => {
      if (!payload?.meeting_id || !payload.meeting_title) {
        console.warn(`${LOG} recording-started with an incomplete payload, ignored`);
        return;
      }
      const id = payload.meeting_id;
      const title = cleanTitle(payload.meeting_title);
      setMeetings((previous) =>
        previous.some((m) => m.id === id)
          ? previous
          : [
              { id, title, created_at: new Date().toISOString(), duration_seconds: null, status: 'recording', auto_summary_state: null, transcript_count: 0, is_private: false },
              ...previous,
            ],
      );
    },
    LOG,
  );
  useBridgeEvent('finalization-complete', () => void refetchMeetings(), LOG);
  useBridgeEvent('meeting-transcripts-saved', () => void refetchMeetings(), LOG);
  useBridgeEvent(
    'cloud-sync-imported',
    () => {
      void refetchMeetings();
      void refetchFolders();
    },
    LOG,
  );
  useEffect(() => {
    const onFoldersChanged = () => void mergeNativeFolders();
    const onFolderMeetingsChanged = (event: Event) => {
      void fetchFolderList();
      const folderId = (event as CustomEvent<{ folderId?: string } | undefined>).detail?.folderId;
      if (folderId) void getFolderMeetings(folderId);
    };
    window.addEventListener(FOLDERS_CHANGED, onFoldersChanged);
    window.addEventListener(FOLDER_MEETINGS_CHANGED, onFolderMeetingsChanged);
    return () => {
      window.removeEventListener(FOLDERS_CHANGED, onFoldersChanged);
      window.removeEventListener(FOLDER_MEETINGS_CHANGED, onFolderMeetingsChanged);
    };
  }, [mergeNativeFolders, fetchFolderList, getFolderMeetings]);

  // The current meeting follows the route.
  useEffect(() => {
    if (location.pathname === '/') setCurrentMeeting({ id: 'intro-call', title: '+ New Call' });
    else if (location.pathname !== '/meeting-details') setCurrentMeeting(null);
  }, [location.pathname]);

  const searchTranscripts = useCallback(async (query: string) => {
    if (query.trim() === '') {
      setSearchResults([]);
      setSearchQuery('');
      return;
    }
    setSearching(true);
    try {
      setSearchResults(await getSidebarServices().meetings.searchTranscripts(query));
      setSearchQuery(query);
    } catch (error) {
      logFailure(LOG, 'Transcript search failed', error);
      setSearchResults([]);
      setSearchQuery('');
    } finally {
      setSearching(false);
    }
  }, []);

  const createFolder = useCallback(
    async (name: string, color: FolderColor = 'amber') => {
      try {
        const folder = await getSidebarServices().folders.create(name, color);
        toast.success(t('sidebar.folderCreated', { name }));
        trackEvent('folder_created', { folder_id: folder.id, folder_color: color }).catch(() => {});
        await refetchFolders();
        return folder;
      } catch (error) {
        const text = errorText(error);
        toast.error(text.includes('similar name') ? t('sidebar.folderSimilarName') : t('sidebar.failedCreateFolder'));
        await refetchFolders();
        return null;
      }
    },
    [t, refetchFolders],
  );

  const renameFolder = useCallback(
    async (id: string, name: string) => {
      try {
        await getSidebarServices().folders.rename(id, name);
        toast.success(t('sidebar.folderRenamed'));
        trackEvent('folder_renamed', { folder_id: id }).catch(() => {});
        return true;
      } catch {
        toast.error(t('sidebar.failedRenameFolder'));
        return false;
      } finally {
        await refetchFolders();
      }
    },
    [t, refetchFolders],
  );

  const updateFolderColor = useCallback(
    async (id: string, color: FolderColor) => {
      const old = foldersRef.current.find((f) => f.id === id)?.color ?? 'amber';
      try {
        await getSidebarServices().folders.updateColor(id, color);
        trackEvent('folder_color_changed', { folder_id: id, old_color: old, new_color: color }).catch(() => {});
      } catch {
        toast.error(t('sidebar.failedUpdateFolderColor'));
      }
      await refetchFolders();
    },
    [t, refetchFolders],
  );

  const deleteFolder = useCallback(
    async (id: string) => {
      const count = folderMeetingsRef.current[id]?.length ?? 0;
      try {
        await getSidebarServices().folders.delete(id);
        setFolderMeetings((previous) => {
          const next = { ...previous };
          delete next[id];
          return next;
        });
        setSelectedFolderIdState((selected) => (selected === id ? null : selected));
        toast.success(t('sidebar.folderDeleted'));
        trackEvent('folder_deleted', { folder_id: id, meetings_count: String(count) }).catch(() => {});
      } catch {
        toast.error(t('sidebar.failedDeleteFolder'));
      }
      await refetchFolders();
    },
    [t, refetchFolders],
  );

  const moveMeetingToFolder = useCallback(
    async (meetingId: string, folderId: string | null) => {
      const source = Object.entries(folderMeetingsRef.current).find(([, list]) => list.some((m) => m.id === meetingId))?.[0] ?? null;
      try {
        await getSidebarServices().folders.moveMeeting(meetingId, folderId);
        setFolderMeetings((previous) => {
          const next = { ...previous };
          const moved = meetingsRef.current.find((m) => m.id === meetingId) ?? next[source ?? '']?.find((m) => m.id === meetingId);
          if (source) next[source] = next[source].filter((m) => m.id !== meetingId);
          if (folderId && moved && !(next[folderId] ?? []).some((m) => m.id === meetingId))
            next[folderId] = [...(next[folderId] ?? []), moved];
          return next;
        });
        trackEvent('meeting_moved_to_folder', {
          meeting_id: meetingId,
          folder_id: folderId ?? 'none',
          from_folder_id: source ?? 'none',
        }).catch(() => {});
        await refetchFolders();
        return true;
      } catch {
        toast.error(t('sidebar.failedMoveMeeting'));
        await refetchFolders();
        return false;
      }
    },
    [t, refetchFolders],
  );

  const reorderFolders = useCallback(
    async (ids: string[]) => {
      try {
        await getSidebarServices().folders.reorder(ids);
      } catch {
        toast.error(t('sidebar.failedReorderFolders'));
      }
      await refetchFolders();
    },
    [t, refetchFolders],
  );

  const getMeetingFolder = useCallback(
    (meetingId: string) => {
      const id = Object.entries(folderMeetings).find(([, list]) => list.some((m) => m.id === meetingId))?.[0];
      return folders.find((folder) => folder.id === id) ?? null;
    },
    [folders, folderMeetings],
  );

  const updateMeetingTitleInCache = useCallback((id: string, title: string) => {
    const rename = (list: MeetingEntry[]) => list.map((m) => (m.id === id ? { ...m, title } : m));
    setMeetings(rename);
    setFolderMeetings((previous) => Object.fromEntries(Object.entries(previous).map(([key, list]) => [key, rename(list)])));
    setCurrentMeeting((current) => (current?.id === id ? { ...current, title } : current));
  }, []);

  const removeMeetingFromCache = useCallback((id: string) => {
    const drop = (list: MeetingEntry[]) => list.filter((m) => m.id !== id);
    setMeetings(drop);
    setFolderMeetings((previous) => Object.fromEntries(Object.entries(previous).map(([key, list]) => [key, drop(list)])));
  }, []);

  const setSelectedFolderId = useCallback((id: string | null) => {
    setSelectedFolderIdState(id);
    if (id)
      trackEvent('folder_selected', {
        folder_id: id,
        meetings_count: String(folderMeetingsRef.current[id]?.length ?? 0),
      }).catch(() => {});
  }, []);

  const flushPendingSave = useCallback(async () => {
    try {
      await flushCallback.current?.();
    } catch (error) {
      logFailure(LOG, 'Failed to save pending edits', error);
    }
  }, []);

  const { setMeetingStatus, meetingStatusById, stopRecording, hasActiveRecording, isRecording } = recording;
  const statusRef = useRef(meetingStatusById);
  statusRef.current = meetingStatusById;

  const openMeeting = useCallback(
    async (id: string, scrollToSource?: string) => {
      await flushPendingSave();
      if (statusRef.current[id] === 'ready') setMeetingStatus(id, 'idle');
      const title = meetingsRef.current.find((m) => m.id === id)?.title ?? '';
      setCurrentMeeting({ id, title });
      navigate(
        scrollToSource === undefined
          ? `/meeting-details?id=${id}`
          : `/meeting-details?id=${id}&scrollToSource=${encodeURIComponent(scrollToSource)}`,
      );
    },
    [flushPendingSave, navigate, setMeetingStatus],
  );

  const renameMeeting = useCallback(
    async (id: string, title: string) => {
      const trimmed = title.trim();
      if (trimmed === '') {
        toast.error(t('sidebar.noteTitleRequired'));
        return false;
      }
      try {
        await getSidebarServices().meetings.saveTitle(id, trimmed);
        updateMeetingTitleInCache(id, trimmed);
        trackClick('edit_meeting_title', 'sidebar');
        emit('meeting-title-updated', { meeting_id: id, title: trimmed }).catch((error: unknown) =>
          logFailure(LOG, 'Failed to announce the new title', error),
        );
        toast.success(t('sidebar.titleUpdated'));
        return true;
      } catch (error) {
        toast.error(t('sidebar.failedUpdateTitle'), { description: errorText(error) });
        return false;
      }
    },
    [t, updateMeetingTitleInCache],
  );

  const deleteMeeting = useCallback(
    async (id: string) => {
      try {
        await getSidebarServices().meetings.delete(id);
        removeMeetingFromCache(id);
        void refetchFolders();
        trackEvent('meeting_deleted', { meeting_id: id }).catch(() => {});
        toast.success(t('sidebar.noteDeleted'), { description: t('sidebar.noteDeletedDescription') });
        if (currentRef.current?.id === id) {
          setCurrentMeeting(null);
          navigate('/');
        }
        return true;
      } catch (error) {
        toast.error(t('sidebar.failedDeleteNote'), { description: errorText(error) });
        return false;
      }
    },
    [t, removeMeetingFromCache, refetchFolders, navigate],
  );

  const handleRecordingToggle = useCallback(() => {
    if (hasActiveRecording || isRecording) {
      stopRecording().catch((error: unknown) => logFailure(LOG, 'Stop failed', error));
      trackClick('stop_recording', 'sidebar');
      return;
    }
    navigate('/');
    trackClick('start_recording', 'sidebar');
    setTimeout(() => {
      const { micDevice, systemDevice } = devicesRef.current;
      if (window.handleRecordingStart) void window.handleRecordingStart({ micDeviceName: micDevice, systemDeviceName: systemDevice });
      else toast.error(t('sidebar.couldNotStart'), { description: t('sidebar.pleaseTryAgain'), duration: 4000 });
    }, 150);
  }, [hasActiveRecording, isRecording, stopRecording, navigate, t]);

  const value = useMemo<SidebarValue>(
    () => ({
      meetings,
      folders,
      folderMeetings,
      selectedFolderId,
      currentMeeting,
      isCollapsed,
      sidebarWidth,
      searchResults,
      searchQuery,
      isSearching,
      isRecording,
      hasActiveRecording,
      refetchMeetings,
      searchTranscripts,
      createFolder,
      renameFolder,
      updateFolderColor,
      deleteFolder,
      moveMeetingToFolder,
      reorderFolders,
      refetchFolders,
      getFolderMeetings,
      getMeetingFolder,
      updateMeetingTitleInCache,
      removeMeetingFromCache,
      setSelectedFolderId,
      toggleCollapse: () => setCollapsed((value) => !value),
      setSidebarWidth: (width: number) => setWidth(clampSidebarWidth(width)),
      setCurrentMeeting,
      handleRecordingToggle,
      registerFlushCallback: (callback) => {
        flushCallback.current = callback;
      },
      flushPendingSave,
      audioDevices,
      setAudioDevices,
      openMeeting,
      renameMeeting,
      deleteMeeting,
    }),
    [
      meetings, folders, folderMeetings, selectedFolderId, currentMeeting, isCollapsed, sidebarWidth, searchResults,
      searchQuery, isSearching, isRecording, hasActiveRecording, refetchMeetings, searchTranscripts, createFolder, renameFolder,
      updateFolderColor, deleteFolder, moveMeetingToFolder, reorderFolders, refetchFolders, getFolderMeetings,
      getMeetingFolder, updateMeetingTitleInCache, removeMeetingFromCache, setSelectedFolderId, handleRecordingToggle,
      flushPendingSave, audioDevices, openMeeting, renameMeeting, deleteMeeting,
    ],
  );
  return <holder.Provider value={value}>{children}</holder.Provider>;
}

/** The main frame's left margin: the width, or the collapsed column. */
export function useSidebarFrameWidth(): number | string {
  const { isCollapsed, sidebarWidth } = useSidebar();
  return isCollapsed ? COLLAPSED_WIDTH : sidebarWidth;
}
