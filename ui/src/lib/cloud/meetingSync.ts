// Batch transfers between the local database and the cloud: finished
// meetings (with transcripts, summary and notes), folders and templates go up
// through `/sync/push`; cloud changes come down page by page through
// `/sync/pull` and are handed unchanged to the native import. Failures are
// logged and swallowed; the cursor moves only after a complete pull.
import { invoke } from '../bridge';
import { request } from './cloudClient';
import * as platform from './platformClient';
import { DEFAULT_CURSOR, readCursor, writeCursor } from './syncCursors';

type Raw = Record<string, unknown>;
const MAX_PULL_PAGES = 1000;

export interface PushBatch {
  meetings: Raw[];
  transcripts: Raw[];
  summaries: Raw[];
  folders: Raw[];
  templates: Raw[];
  user_notes: Raw[];
}

const emptyBatch = (): PushBatch => ({
  meetings: [],
  transcripts: [],
  summaries: [],
  folders: [],
  templates: [],
  user_notes: [],
});

/** Meetings whose last push did not succeed. */
const unpushed = new Set<string>();
export const unpushedMeetingIds = () => [...unpushed];

/** Meetings this page saw in the cloud or pushed there; only these may be wiped at sign-out. */
const synced = new Set<string>();
export function markSynced(ids: Iterable<string>): void {
  for (const id of ids) {
    synced.add(id);
    unpushed.delete(id);
  }
}

/** Forgets what is known of the cloud's meetings (at sign-out: the next user's cloud is another). */
export function forgetSyncState(): void {
  synced.clear();
  unpushed.clear();
}

/** The local meetings the cloud is not known to hold (the sign-out wipe keeps them). */
export async function meetingsToKeep(): Promise<string[]> {
  const local = await invoke<Raw[]>('api_get_meetings').catch(() => [] as Raw[]);
  return local.map((m) => String(m.id)).filter((id) => !synced.has(id));
}

async function post(path: string, body: unknown): Promise<Raw | null> {
  try {
    return ((await request<Raw>(path, { method: 'POST', body })) ?? {}) as Raw;
  } catch (error) {
    console.error(`[MeetingSync] ${path} failed:`, error);
    return null;
  }
}

function tagsOf(text: unknown): unknown[] {
  if (typeof text !== 'string') return [];
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

export function folderRow(folder: Raw, now: string): Raw {
  return {
    id: folder.id,
    name: folder.name,
    tag: folder.tag,
    position: folder.position,
    color: folder.color || 'amber',
    updated_at: folder.updated_at || now,
  };
}

/** The push batch of one meeting as the native side describes it. */
export async function meetingBatch(meetingId: string): Promise<PushBatch> {
  const now = new Date().toISOString();
  const meeting = await invoke<Raw>('api_get_meeting', { meetingId });
  const batch = emptyBatch();
  batch.meetings.push({
    id: meeting.id,
    title: meeting.title,
    tags: tagsOf(meeting.tags),
    is_private: meeting.is_private === true,
    template_id: meeting.template_id ?? null,
    title_user_set: meeting.title_user_set === true,
    status: 'completed',
    speaker_names: meeting.speaker_names ?? null,
    created_at: meeting.created_at,
    updated_at: meeting.updated_at,
  });
  if (meeting.is_private === true) return batch;
  const transcripts = Array.isArray(meeting.transcripts) ? (meeting.transcripts as Raw[]) : [];
  transcripts.forEach((t, index) =>
    batch.transcripts.push({
      id: t.id,
      meeting_id: meeting.id,
      transcript: t.text,
      timestamp: t.timestamp,
      audio_start_time: t.audio_start_time ?? null,
      audio_end_time: t.audio_end_time ?? null,
      duration: t.duration ?? null,
      sequence_id: index,
      updated_at: meeting.updated_at || now,
      speaker_label: t.speaker_id ?? null,
    }),
  );
  const summary = await invoke<Raw>('api_get_summary', { meetingId }).catch(() => null);
  if (summary && summary.status === 'completed' && summary.data) {
    batch.summaries.push({
      meeting_id: meeting.id,
      status: 'completed',
      result: summary.data,
      processing_time: 0,
      chunk_count: 0,
      revision: typeof summary.revision === 'number' ? summary.revision : 1,
      updated_at: now,
    });
  }
  const notes = await invoke<Raw | null>('api_get_user_notes', { meetingId }).catch(() => null);
  const content = notes?.content_json ?? notes?.contentJson;
  if (notes && content) {
    batch.user_notes.push({
      id: `${meeting.id as string}-notes`,
      meeting_id: meeting.id,
      content_json: content,
      updated_at: notes.updated_at || now,
    });
  }
  return batch;
}

/** Pushes one meeting; resolves whether the cloud accepted it. Never rejects. */
export async function pushMeeting(meetingId: string): Promise<boolean> {
  try {
    const answer = await post('/sync/push', await meetingBatch(meetingId));
    if (!answer) {
      unpushed.add(meetingId);
      return false;
    }
    markSynced([meetingId]);
    console.info(`[MeetingSync] Pushed meeting ${meetingId}, accepted ${String(answer.accepted ?? 0)}`);
    return true;
  } catch (error) {
    unpushed.add(meetingId);
    console.error('[MeetingSync] Push of meeting failed:', meetingId, error);
    return false;
  }
}

const retrying = new Set<string>();

/** A push asked for again by a list that showed the meeting as not synced. */
export function retryPushOnce(meetingId: string): void {
  if (retrying.has(meetingId) || !platform.getAccessToken()) return;
  retrying.add(meetingId);
  void pushMeeting(meetingId).finally(() => retrying.delete(meetingId));
}

async function localFolders(): Promise<Raw[]> {
  const now = new Date().toISOString();
  return (await invoke<Raw[]>('api_get_folders')).map((folder) => folderRow(folder, now));
}

async function localTemplates(): Promise<Raw[]> {
  const now = new Date().toISOString();
  const list = await invoke<Raw[]>('template_list_all').catch(() => [] as Raw[]);
  const out: Raw[] = [];
  for (const entry of list) {
    const id = String(entry.id ?? '');
    const full = await invoke<Raw>('template_get', { templateId: id }).catch(() => null);
    if (!full) continue;
    out.push({
      id,
      name: full.name ?? entry.name,
      description: full.description ?? entry.description ?? '',
      content: full,
      is_builtin: entry.is_builtin === true || entry.isBuiltin === true,
      is_favorite: entry.is_favorite === true || entry.isFavorite === true,
      updated_at: now,
    });
  }
  return out;
}

/** Folders and templates, then every meeting not flagged private (before sign-out). */
export async function pushAllMeetings(): Promise<void> {
  const meetings = await invoke<Raw[]>('api_get_meetings').catch(() => [] as Raw[]);
  if (meetings.length === 0) return;
  const folders = await localFolders().catch(() => [] as Raw[]);
  const templates = await localTemplates();
  if (folders.length > 0 || templates.length > 0) await post('/sync/push', { ...emptyBatch(), folders, templates });
  for (const meeting of meetings) if (meeting.is_private !== true) await pushMeeting(String(meeting.id));
}

export async function pushLocalFolders(): Promise<void> {
  if (!platform.getAccessToken()) return;
  const folders = await localFolders();
  if (folders.length === 0) return;
  await post('/sync/push', { ...emptyBatch(), folders });
}

const count = (batch: Raw, key: string) => (Array.isArray(batch[key]) ? (batch[key] as unknown[]).length : 0);

/** Pulls cloud changes page by page; resolves the number of items imported. */
export async function pullMeetings(): Promise<number> {
  if (!platform.getAccessToken()) return 0;
  let since = (await readCursor('lastMeetingSyncAt')) ?? DEFAULT_CURSOR;
  let cursor = new Date().toISOString();
  let total = 0;
  for (let page = 0; page < MAX_PULL_PAGES; page += 1) {
    const batch = await post('/sync/pull', { since });
    if (!batch) return total;
    await invoke('cloud_sync_import', { data: batch });
    if (Array.isArray(batch.meetings)) markSynced((batch.meetings as Raw[]).map((m) => String(m.id)));
    total += count(batch, 'meetings') + count(batch, 'transcripts') + count(batch, 'summaries');
    if (typeof batch.server_time === 'string') {
      cursor = batch.server_time;
      since = cursor;
    }
    if (batch.has_more !== true) break;
  }
  await writeCursor('lastMeetingSyncAt', cursor);
  if (total > 0) console.info(`[MeetingSync] Pulled ${total} items from cloud`);
  return total;
}
