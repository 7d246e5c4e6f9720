// Batch transfers of the school-mode data: changed rows go up in chunks
// through `/sync/school/push`, cloud changes come down page by page through
// `/sync/school/pull` into the native import. Cursors move only after a
// complete run; failures are logged and swallowed.
import { invoke } from '../bridge';
import { request } from './cloudClient';
import * as platform from './platformClient';
import { DEFAULT_CURSOR, deleteCursors, readCursor, writeCursor } from './syncCursors';

type Raw = Record<string, unknown>;
const KINDS = ['schools', 'terms', 'courses', 'instructors', 'classes', 'class_exceptions', 'class_alarm_log', 'folders'] as const;
type Kind = (typeof KINDS)[number];
export type SchoolBatch = Record<Kind, Raw[]>;

const ROW_LIMIT = 500;
const ALARM_LIMIT = 2000;
const MAX_PULL_PAGES = 50;
const PUSH_DEBOUNCE_MS = 2000;
const CATALOG = { query: null, limit: 10000 };

const list = async (cmd: string, args: Record<string, unknown> = {}) => {
  const answer = await invoke<unknown>(cmd, args);
  return Array.isArray(answer) ? (answer as Raw[]) : [];
};
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const changedAt = (row: Raw) => text(row.updated_at) || text(row.created_at);

async function collect(): Promise<SchoolBatch> {
  const schools = await list('api_school_list_schools', CATALOG);
  const batch: SchoolBatch = { schools, terms: [], courses: [], instructors: [], classes: [], class_exceptions: [], class_alarm_log: [], folders: [] };
  for (const school of schools) {
    const args = { schoolId: school.id, ...CATALOG };
    batch.terms.push(...(await list('api_school_list_terms', args)));
    batch.courses.push(...(await list('api_school_list_courses', args)));
    batch.instructors.push(...(await list('api_school_list_instructors', args)));
  }
  batch.classes = await list('api_school_list_classes_for_sync');
  for (const cls of batch.classes)
    batch.class_exceptions.push(...(await list('api_school_list_exceptions_for_sync', { classId: cls.id })));
  batch.class_alarm_log = await list('api_school_list_alarms');
  batch.folders = (await list('api_school_list_folders_for_sync')).map((f) => ({
    id: f.id,
    name: f.name,
    tag: f.tag,
    position: f.position,
    color: f.color || 'amber',
    created_at: f.created_at,
    updated_at: f.updated_at,
    deleted_at: f.deleted_at ?? null,
  }));
  return batch;
}

/** Rows changed after `since`; folders are all kept. */
export function changedSince(batch: SchoolBatch, since: string): SchoolBatch {
  const after = (row: Raw, at: (row: Raw) => string) => at(row) > since;
  return {
    schools: batch.schools.filter((r) => after(r, changedAt)),
    terms: batch.terms.filter((r) => after(r, changedAt)),
    courses: batch.courses.filter((r) => after(r, changedAt)),
    instructors: batch.instructors.filter((r) => after(r, changedAt)),
    classes: batch.classes.filter((r) => after(r, (x) => text(x.updated_at))),
    class_exceptions: batch.class_exceptions.filter((r) => after(r, changedAt)),
    class_alarm_log: batch.class_alarm_log.filter((r) => after(r, (x) => text(x.fired_at))),
    folders: batch.folders,
  };
}

/** Splits a batch into requests of at most 500 rows of a kind (2000 alarm rows). */
export function chunksOf(batch: SchoolBatch): SchoolBatch[] {
  const rest = Object.fromEntries(KINDS.map((k) => [k, [...batch[k]]])) as SchoolBatch;
  const chunks: SchoolBatch[] = [];
  while (KINDS.some((k) => rest[k].length > 0))
    chunks.push(
      Object.fromEntries(
        KINDS.map((k) => [k, rest[k].splice(0, k === 'class_alarm_log' ? ALARM_LIMIT : ROW_LIMIT)]),
      ) as SchoolBatch,
    );
  return chunks;
}

export async function pushSchool(): Promise<void> {
  if (!platform.getAccessToken()) return;
  try {
    const since = (await readCursor('lastSchoolPushAt')) ?? DEFAULT_CURSOR;
    const changed = changedSince(await collect(), since);
    const chunks = chunksOf(changed);
    if (chunks.length === 0) return;
    let serverTime: string | undefined;
    let accepted = 0;
    for (const chunk of chunks) {
      let answer: Raw;
      try {
        answer = ((await request<Raw>('/sync/school/push', { method: 'POST', body: chunk })) ?? {}) as Raw;
      } catch (error) {
        console.error('[SchoolSync] Push chunk failed:', error);
        return;
      }
      if (typeof answer.server_time === 'string') serverTime = answer.server_time;
      accepted += typeof answer.accepted === 'number' ? answer.accepted : 0;
    }
    if (!serverTime) return;
    await writeCursor('lastSchoolPushAt', serverTime);
    console.info(`[SchoolSync] Pushed ${chunks.length} chunk(s), ${accepted} rows accepted`);
  } catch (error) {
    console.error('[SchoolSync] Push failed:', error);
  }
}

function latestIn(batch: Raw): string {
  let latest = '';
  for (const kind of KINDS) {
    const rows = Array.isArray(batch[kind]) ? (batch[kind] as Raw[]) : [];
    for (const row of rows) {
      const at = kind === 'class_alarm_log' ? text(row.fired_at) : text(row.updated_at);
      if (at > latest) latest = at;
    }
  }
  return latest;
}

let pulling: Promise<void> | null = null;

export function pullSchool(): Promise<void> {
  pulling ??= runPull().finally(() => {
    pulling = null;
  });
  return pulling;
}

async function runPull(): Promise<void> {
  if (!platform.getAccessToken()) return;
  try {
    let since = (await readCursor('lastSchoolPullAt')) ?? DEFAULT_CURSOR;
    let rows = 0;
    for (let page = 0; page < MAX_PULL_PAGES; page += 1) {
      let batch: Raw;
      try {
        batch = ((await request<Raw>('/sync/school/pull', { method: 'POST', body: { since } })) ?? {}) as Raw;
      } catch (error) {
        console.error('[SchoolSync] Pull failed:', error);
        return;
      }
      await invoke('school_sync_import', { data: batch });
      for (const kind of KINDS) rows += Array.isArray(batch[kind]) ? (batch[kind] as unknown[]).length : 0;
      if (batch.has_more !== true) {
        await writeCursor('lastSchoolPullAt', text(batch.server_time) || new Date().toISOString());
        console.info(`[SchoolSync] Pulled ${rows} rows`);
        return;
      }
      const next = latestIn(batch);
      if (!next || next <= since) {
        console.warn('[SchoolSync] has_more=true but cursor cannot advance; aborting pull loop');
        return;
      }
      since = next;
    }
    console.warn(`[SchoolSync] Pull hit max iterations (${MAX_PULL_PAGES}); cursor not advanced`);
  } catch (error) {
    console.error('[SchoolSync] Pull failed:', error);
  }
}

let pushingFirst: Promise<void> | null = null;

export function pushAllSchoolIfNeverPushed(): Promise<void> {
  pushingFirst ??= (async () => {
    if ((await readCursor('lastSchoolPushAt')) !== undefined) return;
    await pushSchool();
  })().finally(() => {
    pushingFirst = null;
  });
  return pushingFirst;
}

let pushTimer: ReturnType<typeof setTimeout> | null = null;

export function schedulePushSchool(): void {
  if (pushTimer) clearTimeout(pushTimer);
  pushTimer = setTimeout(() => {
    pushTimer = null;
    void pushSchool();
  }, PUSH_DEBOUNCE_MS);
}

export function cancelScheduledSchoolPush(): void {
  if (pushTimer) clearTimeout(pushTimer);
  pushTimer = null;
}

/** The sign-out wipe; private meetings and the ones named here stay on this device. */
export const clearLocalSchoolData = (keepMeetingIds: string[]) =>
  invoke('school_sync_clear_local_db', { keepMeetingIds });

export const resetSchoolCursors = () => deleteCursors(['lastSchoolPullAt', 'lastSchoolPushAt']);
