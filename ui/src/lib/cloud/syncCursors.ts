// The cursors and bookkeeping of the synchronisation, in `cloud-sync.json`.
import { openKnownStore } from '../storage/storeFiles';

export const DEFAULT_CURSOR = '2000-01-01T00:00:00Z';

export type CursorKey = 'lastMeetingSyncAt' | 'lastSchoolPullAt' | 'lastSchoolPushAt' | 'lastCloudSyncAt' | 'deviceId';

export async function readCursor(key: CursorKey): Promise<string | undefined> {
  const value = await (await openKnownStore('cloudSync')).get(key);
  return typeof value === 'string' ? value : undefined;
}

export async function writeCursor(key: CursorKey, value: string): Promise<void> {
  const store = await openKnownStore('cloudSync');
  await store.set(key, value);
  await store.save();
}

export async function deleteCursors(keys: CursorKey[]): Promise<void> {
  const store = await openKnownStore('cloudSync');
  for (const key of keys) await store.delete(key);
  await store.save();
}
