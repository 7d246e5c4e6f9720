// The cloud-first data services of the meeting library: the cloud is the
// primary store, the native database the mirror and the fallback. Lists keep
// every local meeting the cloud lacks, marked as not synced, and ask for its
// push again, so nothing recorded on this device disappears from view.
import { invoke } from '../bridge';
import { toDashboardStats, toFolder, toMeetingListEntry, type DashboardStats, type Folder, type MeetingListEntry } from '../bridge/records';
import { isCloudApiError, markHealthy, request } from './cloudClient';
import { markSynced } from './meetingSync';

export interface HybridMeetingEntry extends MeetingListEntry {
  /** False for a meeting that exists only on this device. */
  synced: boolean;
}

type Raw = Record<string, unknown>;
type Translate = (key: string) => string;

let translate: Translate = () => 'Untitled';
let retryPush: (meetingId: string) => void = () => {};

/** The interface's translator, for the "Untitled" title of a streaming placeholder. */
export function setServiceTranslator(t: Translate): void {
  translate = t;
}

/** Called for each local-only meeting a list shows (the meeting sync pushes it again). */
export function setPushRetry(retry: (meetingId: string) => void): void {
  retryPush = retry;
}

const asList = (value: unknown): Raw[] => {
  if (Array.isArray(value)) return value as Raw[];
  const record = (value ?? {}) as Raw;
  for (const key of ['meetings', 'data', 'items']) if (Array.isArray(record[key])) return record[key] as Raw[];
  return [];
};

const newestFirst = (a: { createdAt: string }, b: { createdAt: string }) =>
  a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0;

export function applyTitleRule(cloud: MeetingListEntry, twin: MeetingListEntry | undefined): MeetingListEntry {
  if (twin?.autoSummaryState === 'completed' && twin.title) return { ...cloud, title: twin.title };
  if (cloud.title === '(streaming)') return { ...cloud, title: twin?.title || translate('actionItems.untitled') };
  return cloud;
}

/** Cloud entries (title rule with their twins) and every local-only entry, newest first. */
export function mergeMeetingLists(cloud: MeetingListEntry[], local: MeetingListEntry[]): HybridMeetingEntry[] {
  const localById = new Map(local.map((entry) => [entry.id, entry]));
  const cloudIds = new Set(cloud.map((entry) => entry.id));
  const merged: HybridMeetingEntry[] = cloud.map((entry) => ({
    ...applyTitleRule(entry, localById.get(entry.id)),
    synced: true,
  }));
  for (const entry of local) if (!cloudIds.has(entry.id)) merged.push({ ...entry, synced: false });
  return merged.sort(newestFirst);
}

const nativeList = async () => (await invoke<Raw[]>('api_get_meetings')).map(toMeetingListEntry);

async function cloudList(params?: Record<string, unknown>) {
  return asList(await request('/meetings', { params })).map(toMeetingListEntry);
}

function askForPushes(entries: HybridMeetingEntry[]): void {
  for (const entry of entries) if (!entry.synced && !entry.isPrivate) retryPush(entry.id);
}

export const HybridMeetingService = {
  async list(): Promise<HybridMeetingEntry[]> {
    const local = await nativeList();
    let cloud: MeetingListEntry[];
    try {
      cloud = await cloudList();
      markHealthy(true);
    } catch (error) {
      console.warn('[HybridMeetingService] Cloud list failed, trying local:', error);
      markHealthy(false);
      return local.map((entry) => ({ ...entry, synced: false })).sort(newestFirst);
    }
    markSynced(cloud.map((entry) => entry.id));
    const merged = mergeMeetingLists(cloud, local);
    askForPushes(merged);
    return merged;
  },

  async get(meetingId: string): Promise<Raw> {
    try {
      const cloud = (await request<Raw>(`/meetings/${encodeURIComponent(meetingId)}`)) ?? {};
      const twin = await nativeList()
        .then((list) => list.find((entry) => entry.id === meetingId))
        .catch(() => undefined);
      const titled = applyTitleRule(toMeetingListEntry(cloud), twin);
      return { ...cloud, title: titled.title };
    } catch (error) {
      console.warn('[HybridMeetingService] Cloud get failed, trying local:', error);
      return invoke<Raw>('api_get_meeting', { meetingId });
    }
  },

  async dashboardStats(): Promise<DashboardStats> {
    const stats = toDashboardStats(await invoke<Raw>('api_get_dashboard_stats'));
    try {
      const cloud = await cloudList({ limit: 200 });
      const local = await nativeList().catch(() => [] as MeetingListEntry[]);
      const cloudIds = new Set(cloud.map((entry) => entry.id));
      const localOnly = local.filter((entry) => !cloudIds.has(entry.id)).length;
      return { ...stats, totalMeetings: cloud.length + localOnly };
    } catch (error) {
      console.warn('[HybridMeetingService] Cloud dashboard statistics failed, trying local:', error);
      return stats;
    }
  },

  async search(query: string): Promise<Raw[]> {
    void invoke('api_search_transcripts', { query }).catch(() => undefined);
    try {
      return asList(await request('/meetings/search', { params: { query } }));
    } catch (error) {
      console.warn('[HybridMeetingService] Cloud search failed:', error);
      return [];
    }
  },

  async saveTitle(meetingId: string, title: string): Promise<void> {
    await localThenCloud(
      'save title',
      () => invoke('api_save_meeting_title', { meetingId, title }),
      () => request(`/meetings/${encodeURIComponent(meetingId)}`, { method: 'PUT', body: { title, title_user_set: true } }),
    );
  },

  async delete(meetingId: string): Promise<void> {
    try {
      await request(`/meetings/${encodeURIComponent(meetingId)}`, { method: 'DELETE' });
    } catch (error) {
      if (!isCloudApiError(error, 404)) throw error;
      console.info('[HybridMeetingService] Cloud delete 404 (local-only meeting), deleting locally');
      await invoke('api_delete_meeting', { meetingId });
      return;
    }
    await invoke('api_delete_meeting', { meetingId }).catch((error: unknown) =>
      console.warn('[HybridMeetingService] Local delete after the cloud delete failed:', error),
    );
  },
};

/** Native first, then the cloud; only a failure of both is raised (the cloud's). */
export async function localThenCloud<T>(operation: string, local: () => Promise<T>, cloud: () => Promise<unknown>) {
  let localFailed = false;
  let answer: T | undefined;
  try {
    answer = await local();
  } catch (error) {
    localFailed = true;
    console.warn(`[Hybrid] Local ${operation} failed:`, error);
  }
  try {
    const cloudAnswer = await cloud();
    return localFailed ? cloudAnswer : answer;
  } catch (error) {
    if (localFailed) throw error;
    console.warn(`[Hybrid] Cloud ${operation} failed (fail-open):`, error);
    return answer;
  }
}

export const HybridSummaryService = {
  async get(meetingId: string): Promise<unknown> {
    try {
      const answer = (await request<Raw>(`/meetings/${encodeURIComponent(meetingId)}/summary`)) ?? {};
      return { ...answer, data: answer.result ?? answer.data };
    } catch (error) {
      console.warn('[HybridSummaryService] Cloud get failed, trying local:', error);
      return invoke('api_get_summary', { meetingId });
    }
  },

  /** The cloud copy first (what the next opening reads), then the native mirror. */
  async save(meetingId: string, summary: unknown): Promise<void> {
    let cloudError: unknown = null;
    try {
      await request(`/meetings/${encodeURIComponent(meetingId)}/summary`, {
        method: 'PUT',
        body: { summary_json: summary },
      });
    } catch (error) {
      cloudError = error;
      console.warn('[HybridSummaryService] Cloud save failed, keeping the local copy:', error);
    }
    try {
      await invoke('api_save_meeting_summary', { meetingId, summary, baseRevision: 0 });
    } catch (error) {
      if (cloudError) throw cloudError;
      console.warn('[HybridSummaryService] Local mirror of the summary failed:', error);
    }
  },
};

export const HybridFolderService = {
  async list(): Promise<Folder[]> {
    const local = (await invoke<Raw[]>('api_get_folders')).map(toFolder);
    try {
      const cloud = asList(await request('/folders')).map(toFolder);
      const ids = new Set(cloud.map((folder) => folder.id));
      return [...cloud, ...local.filter((folder) => !ids.has(folder.id))].sort((a, b) => a.position - b.position);
    } catch (error) {
      console.warn('[HybridFolderService] Cloud list failed, trying local:', error);
      return local;
    }
  },
};
