// The meeting and folder services the sidebar uses. Native commands by
// default; the cloud-first data services replace them when they are mounted.
import { invoke } from '../../lib/bridge';

export interface MeetingEntry {
  id: string;
  title: string;
  created_at: string;
  duration_seconds: number | null;
  status: string | null;
  auto_summary_state: string | null;
  transcript_count: number | null;
  is_private: boolean;
}

export type FolderColor = 'red' | 'orange' | 'amber' | 'yellow' | 'green' | 'blue' | 'purple' | 'pink' | 'gray';
export const FOLDER_COLORS: readonly FolderColor[] = ['red', 'orange', 'amber', 'yellow', 'green', 'blue', 'purple', 'pink', 'gray'];

export interface FolderEntry {
  id: string;
  name: string;
  tag: string;
  position: number;
  color: FolderColor;
  meetingCount: number;
}

export interface SearchHit {
  id: string;
  title: string;
  match_context: string;
  timestamp: string;
}

export interface SidebarServices {
  meetings: {
    list(): Promise<MeetingEntry[]>;
    delete(id: string): Promise<void>;
    saveTitle(id: string, title: string): Promise<void>;
    searchTranscripts(query: string): Promise<SearchHit[]>;
  };
  folders: {
    list(): Promise<FolderEntry[]>;
    create(name: string, color: FolderColor): Promise<FolderEntry>;
    rename(id: string, name: string): Promise<void>;
    updateColor(id: string, color: FolderColor): Promise<void>;
    delete(id: string): Promise<void>;
    moveMeeting(meetingId: string, folderId: string | null): Promise<void>;
    reorder(ids: string[]): Promise<void>;
    getMeetings(folderId: string): Promise<MeetingEntry[]>;
  };
}

/** Title cleaning: mark-up stars and brackets go, then a leading "AI-Generated Title:" or "Title:". */
export function cleanTitle(raw: string | null | undefined): string {
  return (raw ?? '')
    .replaceAll('**', '')
    .replace(/[*[\]]/g, '')
    .trim()
    .replace(/^(ai-generated title:|title:)\s*/i, '')
    .trim();
}

interface NativeMeeting {
  id: string;
  title?: string | null;
  created_at?: string;
  duration_seconds?: number | null;
  status?: string | null;
  auto_summary_state?: string | null;
  transcript_count?: number | null;
  is_private?: boolean;
}

/** A transcript search hit as the core answers it. */
interface NativeSearchHit {
  id: string;
  title?: string | null;
  matchContext?: string | null;
  timestamp?: string | null;
}

interface NativeFolder {
  id: string;
  name: string;
  tag?: string;
  position?: number;
  color?: string | null;
  meeting_count?: number;
}

export const toMeetingEntry = (m: NativeMeeting): MeetingEntry => ({
  id: m.id,
  title: cleanTitle(m.title),
  created_at: m.created_at ?? '',
  duration_seconds: m.duration_seconds ?? null,
  status: m.status ?? null,
  auto_summary_state: m.auto_summary_state ?? null,
  transcript_count: m.transcript_count ?? null,
  is_private: m.is_private ?? false,
});

export const toSearchHit = (hit: NativeSearchHit): SearchHit => ({
  id: hit.id,
  title: cleanTitle(hit.title),
  match_context: hit.matchContext ?? '',
  timestamp: hit.timestamp ?? '',
});

export const toFolderEntry = (f: NativeFolder): FolderEntry => ({
  id: f.id,
  name: f.name,
  tag: f.tag ?? '',
  position: f.position ?? 0,
  color: FOLDER_COLORS.includes(f.color as FolderColor) ? (f.color as FolderColor) : 'amber',
  meetingCount: f.meeting_count ?? 0,
});

export const nativeFolders = async () => (await invoke<NativeFolder[]>('api_get_folders')).map(toFolderEntry);

export const NATIVE_SIDEBAR_SERVICES: SidebarServices = {
  meetings: {
    list: async () => (await invoke<NativeMeeting[]>('api_get_meetings')).map(toMeetingEntry),
    delete: async (meetingId) => void (await invoke('api_delete_meeting', { meetingId })),
    saveTitle: async (meetingId, title) => void (await invoke('api_save_meeting_title', { meetingId, title })),
    searchTranscripts: async (query) => (await invoke<NativeSearchHit[]>('api_search_transcripts', { query })).map(toSearchHit),
  },
  folders: {
    list: nativeFolders,
    create: async (name, color) => toFolderEntry(await invoke<NativeFolder>('api_create_folder', { name, color })),
    rename: async (folderId, name) => void (await invoke('api_rename_folder', { folderId, name })),
    updateColor: async (folderId, color) => void (await invoke('api_update_folder_color', { folderId, color })),
    delete: async (folderId) => void (await invoke('api_delete_folder', { folderId })),
    moveMeeting: async (meetingId, folderId) => void (await invoke('api_move_meeting_to_folder', { meetingId, folderId })),
    reorder: async (folderIds) => void (await invoke('api_reorder_folders', { folderIds })),
    getMeetings: async (folderId) =>
      (await invoke<NativeMeeting[]>('api_get_folder_meetings', { folderId })).map(toMeetingEntry),
  },
};

let current: SidebarServices = NATIVE_SIDEBAR_SERVICES;

export const getSidebarServices = (): SidebarServices => current;

/** Installed by the data services (cloud first, native fallback). */
export function setSidebarServices(services: SidebarServices): void {
  current = services;
}
