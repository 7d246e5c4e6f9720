// The rest of the cloud-first data services and the registry the screens
// ask for them. Reads go to the cloud and fall back to the native answer;
// writes that must not diverge raise the cloud error; writes that keep a
// local copy only raise when both stores fail.
import { invoke } from '../bridge';
import { toFolder, toMeetingListEntry, type Folder } from '../bridge/records';
import { isCloudApiError, isCloudUsable, isHealthy, LONG_TIMEOUT_MS, markHealthy, request, routing } from './cloudClient';
import { HybridCleaningService } from './hybridCleaning';
import { HybridFolderService as FolderList, HybridMeetingService, HybridSummaryService as SummaryBase } from './hybridMeetings';
import { HybridRagService } from './hybridRag';
import { cloudThenLocal, type Raw } from './servicePattern';

const id = (value: string) => encodeURIComponent(value);
const asList = (value: unknown): Raw[] => (Array.isArray(value) ? (value as Raw[]) : []);

/** Cloud first; a 404 means the record is only local (native instead); after success the native mirror, its failure ignored. */
export async function cloudThenMirror<T>(name: string, cloud: () => Promise<T>, local: () => Promise<unknown>): Promise<T | undefined> {
  let answer: T;
  try {
    answer = await cloud();
  } catch (error) {
    if (!isCloudApiError(error, 404)) throw error;
    await local();
    return undefined;
  }
  await local().catch((error: unknown) => console.warn(`[${name}] Local mirror failed:`, error));
  return answer;
}

const newestFirst = (a: { createdAt: string }, b: { createdAt: string }) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0);

function mergeById<T extends { id: string }>(cloud: T[], local: T[]): T[] {
  const ids = new Set(cloud.map((e) => e.id));
  return [...cloud, ...local.filter((e) => !ids.has(e.id))];
}

export const HybridFolderService = {
  list: FolderList.list,

  async create(name: string, color = 'amber'): Promise<Folder> {
    try {
      const created = toFolder((await request<Raw>('/folders', { method: 'POST', body: { id: crypto.randomUUID(), name, color } })) ?? {});
      await invoke('api_create_folder', { id: created.id, name, color }).catch(() => undefined);
      return created;
    } catch (error) {
      console.warn('[HybridFolderService] Cloud create failed, creating locally:', error);
      return toFolder(await invoke<Raw>('api_create_folder', { name, color }));
    }
  },
  rename: (folderId: string, name: string) =>
    cloudThenMirror('HybridFolderService', () => request(`/folders/${id(folderId)}`, { method: 'PUT', body: { name } }), () => invoke('api_rename_folder', { folderId, name })),
  setColor: (folderId: string, color: string) =>
    cloudThenMirror('HybridFolderService', () => request(`/folders/${id(folderId)}`, { method: 'PUT', body: { color } }), () => invoke('api_update_folder_color', { folderId, color })),
  delete: (folderId: string) =>
    cloudThenMirror('HybridFolderService', () => request(`/folders/${id(folderId)}`, { method: 'DELETE' }), () => invoke('api_delete_folder', { folderId })),

  async moveMeeting(meetingId: string, folderId: string | null): Promise<void> {
    await request(`/meetings/${id(meetingId)}`, { method: 'PUT', body: { folder_id: folderId } });
    await invoke('api_move_meeting_to_folder', { meetingId, folderId }).catch(() => undefined);
  },

  async meetings(folderId: string) {
    const local = await invoke<Raw[]>('api_get_folder_meetings', { folderId })
      .then((list) => list.map(toMeetingListEntry))
      .catch(() => []);
    try {
      const cloud = asList(await request(`/folders/${id(folderId)}/meetings`)).map(toMeetingListEntry);
      return mergeById(cloud, local).sort(newestFirst);
    } catch {
      return local;
    }
  },

  async reorder(folderIds: string[]): Promise<void> {
    await request('/folders/reorder', { method: 'PUT', body: { items: folderIds.map((folder, position) => ({ id: folder, position })) } });
    await invoke('api_reorder_folders', { folderIds }).catch(() => undefined);
  },
};

export interface GenerateOptions {
  transcript: string;
  templateId?: string;
  customPrompt?: string;
  userNotesMarkdown?: string;
  modelProvider?: string;
  modelName?: string;
}

export const HybridSummaryService = {
  ...SummaryBase,

  /** Cloud only: there is no local generation in this edition. */
  async generate(meetingId: string, o: GenerateOptions): Promise<unknown> {
    const answer = await request(`/meetings/${id(meetingId)}/summarize`, {
      method: 'POST',
      timeoutMs: LONG_TIMEOUT_MS,
      body: {
        transcript: o.transcript,
        template_id: o.templateId ?? 'standard_meeting',
        custom_prompt: o.customPrompt ?? '',
        user_notes_markdown: o.userNotesMarkdown ?? '',
        model_provider: o.modelProvider ?? 'claude',
        model_name: o.modelName ?? 'claude-3-5-sonnet',
      },
    });
    routing.lastSummary = { route: 'cloud', reason: 'ok' };
    return answer;
  },

  async previousRevision(meetingId: string): Promise<{ available: boolean; content?: unknown }> {
    try {
      const revisions = asList(await request(`/meetings/${id(meetingId)}/summary/revisions`));
      return revisions.length > 1 ? { available: true, content: revisions[revisions.length - 2] } : { available: false };
    } catch {
      return { available: false };
    }
  },

  notes: (meetingId: string) =>
    cloudThenLocal('HybridSummaryService', () => request(`/meetings/${id(meetingId)}/notes`), () => invoke('api_get_user_notes', { meetingId })),
  saveNotes: (meetingId: string, contentJson: unknown) =>
    cloudThenLocal(
      'HybridSummaryService',
      () => request(`/meetings/${id(meetingId)}/notes`, { method: 'PUT', body: { content_json: contentJson } }),
      () => invoke('api_save_user_notes', { meetingId, contentJson: JSON.stringify(contentJson) }),
    ),
};

export const HybridActionItemService = {
  add: (text: string, meetingId: string | null) =>
    cloudThenLocal(
      'HybridActionItemService',
      () => request('/action-items', { method: 'POST', body: { id: crypto.randomUUID(), text, meeting_id: meetingId } }),
      () => invoke('action_items_add', { text, meetingId }),
    ),
  async all(): Promise<unknown> {
    const local = await invoke('action_items_get_all');
    return request('/action-items').catch(() => local);
  },
  ofMeeting: (meetingId: string) =>
    cloudThenLocal('HybridActionItemService', () => request(`/meetings/${id(meetingId)}/action-items`), () => invoke('action_items_get_by_meeting', { meetingId })),
  async openCount(): Promise<number> {
    const local = await invoke<number>('action_items_get_open_count');
    try {
      return local + asList(await request('/action-items', { params: { completed: false } })).length;
    } catch {
      return local;
    }
  },
  async toggle(itemId: string, field: 'is_completed' | 'is_flagged'): Promise<unknown> {
    const cmd = field === 'is_completed' ? 'action_items_toggle_completed' : 'action_items_toggle_flagged';
    return cloudThenLocal(
      'HybridActionItemService',
      async () => {
        const item = asList(await request('/action-items')).find((entry) => entry.id === itemId);
        return request(`/action-items/${id(itemId)}`, { method: 'PUT', body: { [field]: item ? !item[field] : true } });
      },
      () => invoke(cmd, { itemId }),
    );
  },
  setPriority: (itemId: string, priority: string) =>
    cloudThenLocal('HybridActionItemService', () => request(`/action-items/${id(itemId)}`, { method: 'PUT', body: { priority } }), () => invoke('action_items_set_priority', { itemId, priority })),
  setDueDate: (itemId: string, dueDate: string | null) =>
    cloudThenLocal('HybridActionItemService', () => request(`/action-items/${id(itemId)}`, { method: 'PUT', body: { due_date: dueDate } }), () => invoke('action_items_set_due_date', { itemId, dueDate })),
  delete: (itemId: string) =>
    cloudThenLocal('HybridActionItemService', () => request(`/action-items/${id(itemId)}`, { method: 'DELETE' }), () => invoke('action_items_delete', { itemId })),
  async extract(meetingId: string, kind: 'extract' | 'scan' = 'extract'): Promise<unknown> {
    try {
      return await request(`/meetings/${id(meetingId)}/action-items/${kind}`, { method: 'POST', body: {} });
    } catch (error) {
      if (isCloudUsable()) throw error;
      return invoke(kind === 'extract' ? 'action_items_extract' : 'action_items_scan', { meetingId });
    }
  },
  bulk: (itemIds: string[], action: 'complete' | 'delete') =>
    request(`/action-items/bulk-${action}`, { method: 'POST', body: { ids: itemIds } }).catch(() =>
      invoke(action === 'complete' ? 'action_items_bulk_complete' : 'action_items_bulk_delete', { itemIds }),
    ),
};

/** School reads route by the cached health; writes go local first and never fail on the cloud. */
export const HybridSchool = {
  async read<T>(operation: string, cloud: () => Promise<T>, local: () => Promise<T>): Promise<T> {
    if (!isHealthy()) return local();
    try {
      const answer = await cloud();
      markHealthy(true);
      return answer;
    } catch (error) {
      console.warn(`[HybridSchool] cloud ${operation} failed, falling back to local:`, error);
      markHealthy(false);
      return local();
    }
  },
  async write<T>(operation: string, local: () => Promise<T>, cloud: () => Promise<unknown>): Promise<T> {
    const answer = await local();
    try {
      await cloud();
    } catch (error) {
      console.warn(`[HybridSchool] cloud ${operation} failed; continuing offline (local already persisted):`, error);
      markHealthy(false);
    }
    return answer;
  },
  listClasses: () =>
    HybridSchool.read('listClasses', () => request('/school/classes'), () => invoke('api_school_list_classes')),
};

const PROVIDERS = ['groq', 'openai', 'claude', 'openrouter', 'deepgram', 'elevenLabs'];

/** The cloud-only settings records (no local fallback in this edition). */
export const CloudSettingsService = {
  async setCountry(country: string): Promise<void> {
    if (!/^[A-Z]{2}$/.test(country)) throw new Error(`Invalid country code: ${country}`);
    await request('/settings/country', { method: 'PUT', body: { country } });
  },
  async country(): Promise<string | null> {
    const answer = await request<Raw>('/settings/country').catch(() => null);
    return typeof answer?.country === 'string' && /^[A-Z]{2}$/.test(answer.country) ? answer.country : null;
  },
  async apiKey(provider: string): Promise<string> {
    if (!PROVIDERS.includes(provider)) throw new Error(`Invalid API key provider: ${provider}`);
    const answer = await request<Raw>(`/settings/api-keys/${id(provider)}`).catch(() => null);
    return typeof answer?.api_key === 'string' ? answer.api_key : '';
  },
  async setLanguage(language: string): Promise<void> {
    await request('/settings/language', { method: 'PUT', body: { language } });
    window.dispatchEvent(new Event('language-preference-changed'));
  },
};

/** The data services of this edition (always the cloud-first ones). */
export function getServices() {
  return {
    meetings: HybridMeetingService,
    summary: HybridSummaryService,
    actionItems: HybridActionItemService,
    folders: HybridFolderService,
    settings: CloudSettingsService,
    rag: HybridRagService,
    cleaning: HybridCleaningService,
    school: HybridSchool,
  };
}
