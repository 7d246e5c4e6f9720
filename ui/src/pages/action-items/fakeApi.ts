// An in-memory cloud for the action-item screens' tests.
import { vi } from 'vitest';
import type { ActionItemsApi } from './api';
import type { BriefingRecord } from './briefing/briefing';
import type { ActionItem } from './model';
import { item } from './testItems';

export function fakeApi(initial: ActionItem[] = []) {
  const store = new Map(initial.map((i) => [i.id, { ...i }]));
  let nextId = 1;
  const briefings: Record<string, BriefingRecord | null> = {};
  const api = {
    list: vi.fn(async () => [...store.values()].map((i) => ({ ...i }))),
    openCount: vi.fn(async () => [...store.values()].filter((i) => !i.isCompleted).length),
    add: vi.fn(async (text: string) => {
      const added = item(`new${nextId++}`, { text, createdAt: new Date().toISOString() });
      store.set(added.id, added);
      return added;
    }),
    ofMeeting: vi.fn(async (meetingId: string) => [...store.values()].filter((i) => i.meetingId === meetingId)),
    extract: vi.fn(async () => {}),
    scan: vi.fn(async () => {}),
    toggleCompleted: vi.fn(async (id: string) => {
      const found = store.get(id);
      if (found) found.isCompleted = !found.isCompleted;
    }),
    setPriority: vi.fn(async (id: string, priority: ActionItem['priority']) => {
      const found = store.get(id);
      if (found) found.priority = priority;
    }),
    setDueDate: vi.fn(async (id: string, dueDate: string | null) => {
      const found = store.get(id);
      if (found) found.dueDate = dueDate;
    }),
    remove: vi.fn(async (id: string) => {
      store.delete(id);
    }),
    dailyBriefing: vi.fn(async (mode: string) => briefings[mode] ?? null),
    getBriefingMode: vi.fn(async () => 'game_plan'),
    setBriefingMode: vi.fn(async () => {}),
    completeMany: vi.fn(async (ids: string[]) => ids.forEach((id) => store.get(id) && (store.get(id)!.isCompleted = true))),
    deleteMany: vi.fn(async (ids: string[]) => ids.forEach((id) => store.delete(id))),
    acceptReviewed: vi.fn(async () => {}),
  } satisfies ActionItemsApi;
  return { api, store, briefings };
}
