// The cloud's action-item operations, over the page's cloud client. Records
// come back in the page's form; the briefing and its mode never reject.
import { fromCloudRecord, type ActionItem, type Priority } from './model';
import type { BriefingRecord } from './briefing/briefing';

/** One request below the API base; resolves with the parsed answer body. */
export type CloudCall = (
  method: 'GET' | 'POST' | 'PUT' | 'DELETE',
  path: string,
  body?: unknown,
  query?: Record<string, string>,
) => Promise<unknown>;

export interface ActionItemsApi {
  list(): Promise<ActionItem[]>;
  openCount(): Promise<number>;
  add(text: string, meetingId?: string | null): Promise<ActionItem>;
  ofMeeting(meetingId: string): Promise<ActionItem[]>;
  extract(meetingId: string): Promise<void>;
  scan(meetingId: string): Promise<void>;
  toggleCompleted(id: string): Promise<void>;
  setPriority(id: string, priority: Priority): Promise<void>;
  setDueDate(id: string, dueDate: string | null): Promise<void>;
  remove(id: string): Promise<void>;
  dailyBriefing(mode: string): Promise<BriefingRecord | null>;
  getBriefingMode(): Promise<string>;
  setBriefingMode(mode: string): Promise<void>;
  completeMany(ids: string[]): Promise<void>;
  deleteMany(ids: string[]): Promise<void>;
  acceptReviewed(meetingId: string, keep: string[], reviewed: string[]): Promise<void>;
}

/** A list answer, bare or wrapped in `data` / `items`. */
function records(answer: unknown): ActionItem[] {
  const wrapped = answer as { data?: unknown; items?: unknown } | null;
  const list = Array.isArray(answer) ? answer : Array.isArray(wrapped?.data) ? wrapped.data : Array.isArray(wrapped?.items) ? wrapped.items : [];
  return (list as Record<string, unknown>[]).filter((r) => r && typeof r === 'object').map(fromCloudRecord);
}

function record(answer: unknown): Record<string, unknown> {
  const wrapped = answer as { data?: unknown } | null;
  const value = wrapped && typeof wrapped.data === 'object' && wrapped.data !== null && !('id' in wrapped) ? wrapped.data : answer;
  return (value ?? {}) as Record<string, unknown>;
}

export function createActionItemsApi(call: CloudCall): ActionItemsApi {
  const done = async (pending: Promise<unknown>) => {
    await pending;
  };
  const api: ActionItemsApi = {
    list: async () => records(await call('GET', '/action-items')),
    openCount: async () => records(await call('GET', '/action-items', undefined, { completed: 'false' })).length,
    add: async (text, meetingId = null) =>
      fromCloudRecord(record(await call('POST', '/action-items', { id: crypto.randomUUID(), text, meeting_id: meetingId }))),
    ofMeeting: async (meetingId) => records(await call('GET', `/meetings/${encodeURIComponent(meetingId)}/action-items`)),
    extract: (meetingId) => done(call('POST', `/meetings/${encodeURIComponent(meetingId)}/action-items/extract`, {})),
    scan: (meetingId) => done(call('POST', `/meetings/${encodeURIComponent(meetingId)}/action-items/scan`, {})),
    toggleCompleted: async (id) => {
      const found = (await api.list()).find((item) => item.id === id);
      await call('PUT', `/action-items/${encodeURIComponent(id)}`, { is_completed: found ? !found.isCompleted : true });
    },
    setPriority: (id, priority) => done(call('PUT', `/action-items/${encodeURIComponent(id)}`, { priority })),
    setDueDate: (id, dueDate) => done(call('PUT', `/action-items/${encodeURIComponent(id)}`, { due_date: dueDate })),
    remove: (id) => done(call('DELETE', `/action-items/${encodeURIComponent(id)}`)),
    dailyBriefing: async (mode) => {
      try {
        const answer = record(await call('POST', '/action-items/briefing', { mode, format: 'daily' }));
        return typeof answer.mode === 'string' || typeof answer.greeting === 'string' ? (answer as BriefingRecord) : null;
      } catch {
        return null;
      }
    },
    getBriefingMode: async () => {
      try {
        const mode = record(await call('GET', '/action-items/briefing-mode')).mode;
        return typeof mode === 'string' ? mode : 'quick';
      } catch {
        return 'quick';
      }
    },
    setBriefingMode: (mode) => done(call('PUT', '/action-items/briefing-mode', { mode })),
    completeMany: (ids) => done(call('POST', '/action-items/bulk-complete', { ids })),
    deleteMany: (ids) => done(call('POST', '/action-items/bulk-delete', { ids })),
    acceptReviewed: (meetingId, keep, reviewed) =>
      done(
        call('POST', `/meetings/${encodeURIComponent(meetingId)}/action-items/accept-reviewed`, {
          items_to_keep: keep,
          review_item_ids: reviewed,
        }),
      ),
  };
  return api;
}
