import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import type { FakeCore } from '../bridge/transports/fake';
import { isHealthy } from './cloudClient';
import { HybridMeetingService, HybridSummaryService, mergeMeetingLists, setPushRetry } from './hybridMeetings';
import { FakeCloud } from './testing/fakeCloud';
import type { MeetingListEntry } from '../bridge/records';

const entry = (id: string, createdAt: string, extra: Partial<MeetingListEntry> = {}): MeetingListEntry => ({
  id,
  title: id,
  createdAt,
  transcriptCount: 0,
  isPrivate: false,
  ...extra,
});
const raw = (id: string, created_at: string, extra: Record<string, unknown> = {}) => ({
  id,
  title: id,
  created_at,
  is_private: false,
  ...extra,
});

let core: FakeCore;
let cloud: FakeCloud;

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  core = installFakeCore();
  cloud = new FakeCloud(core);
});

describe('mergeMeetingLists', () => {
  it('keeps cloud entries, appends every local-only entry as not synced, newest first', () => {
    const merged = mergeMeetingLists(
      [entry('c1', '2026-01-02'), entry('both', '2026-01-01', { title: 'Cloud title' })],
      [
        entry('both', '2026-01-01', { title: 'Local title' }),
        entry('private', '2026-01-04', { isPrivate: true }),
        entry('failed-push', '2026-01-03'),
      ],
    );
    expect(merged.map((m) => [m.id, m.title, m.synced])).toEqual([
      ['private', 'private', false],
      ['failed-push', 'failed-push', false],
      ['c1', 'c1', true],
      ['both', 'Cloud title', true],
    ]);
  });

  it.each([
    ['a completed local twin with a title wins', { title: 'Notes' }, { title: 'Final', autoSummaryState: 'completed' }, 'Final'],
    ['a streaming placeholder takes the twin title', { title: '(streaming)' }, { title: 'Local' }, 'Local'],
    ['a streaming placeholder without twin is untitled', { title: '(streaming)' }, null, 'Untitled'],
    ['otherwise the cloud title stays', { title: 'Cloud' }, { title: 'Local' }, 'Cloud'],
  ])('title rule: %s', (_case, cloudExtra, twinExtra, title) => {
    const merged = mergeMeetingLists(
      [entry('m', '2026-01-01', cloudExtra)],
      twinExtra ? [entry('m', '2026-01-01', twinExtra)] : [],
    );
    expect(merged[0].title).toBe(title);
  });
});

describe('HybridMeetingService', () => {
  it('lists the merge, marks health and asks for the push of local-only meetings again', async () => {
    const retried: string[] = [];
    setPushRetry((id) => retried.push(id));
    core.handle('api_get_meetings', () => [raw('local', '2026-02-01'), raw('secret', '2026-02-02', { is_private: true })]);
    cloud.on('GET /meetings', () => [raw('cloud', '2026-01-01')]);
    const list = await HybridMeetingService.list();
    expect(list.map((m) => [m.id, m.synced])).toEqual([
      ['secret', false],
      ['local', false],
      ['cloud', true],
    ]);
    expect(retried).toEqual(['local']);
    expect(isHealthy()).toBe(true);
  });

  it('falls back to the native list when the cloud is down, and raises a native failure', async () => {
    core.handle('api_get_meetings', () => [raw('a', '2026-01-01'), raw('b', '2026-03-01')]);
    cloud.down = true;
    expect((await HybridMeetingService.list()).map((m) => m.id)).toEqual(['b', 'a']);
    expect(isHealthy()).toBe(false);
    core.handle('api_get_meetings', () => {
      throw new Error('Database is locked');
    });
    await expect(HybridMeetingService.list()).rejects.toThrow('Database is locked');
  });

  it('counts every local meeting the cloud lacks in the dashboard total', async () => {
    core.handle('api_get_dashboard_stats', () => ({ total_meetings: 3, meetings_this_week: 2 }));
    core.handle('api_get_meetings', () => [raw('x', '1'), raw('y', '2'), raw('p', '3', { is_private: true })]);
    cloud.on('GET /meetings', (call) => {
      expect(call.query.get('limit')).toBe('200');
      return [raw('x', '1'), raw('z', '0')];
    });
    expect(await HybridMeetingService.dashboardStats()).toMatchObject({ totalMeetings: 4, meetingsThisWeek: 2 });
  });

  it('searches the cloud only and yields nothing offline', async () => {
    core.handle('api_search_transcripts', () => [{ id: 'native' }]);
    cloud.on('GET /meetings/search', (call) => [{ id: `hit:${call.query.get('query')}` }]);
    expect(await HybridMeetingService.search('a b')).toEqual([{ id: 'hit:a b' }]);
    cloud.down = true;
    expect(await HybridMeetingService.search('a b')).toEqual([]);
  });

  it('deletes in the cloud first: 404 deletes locally, 500 keeps the local copy and raises', async () => {
    const deleted: string[] = [];
    core.handle('api_delete_meeting', (args) => deleted.push(String(args.meetingId)));
    cloud.on('DELETE /meetings/only-here', () => ({ status: 404, body: { detail: 'Meeting not found' } }));
    await HybridMeetingService.delete('only-here');
    cloud.on('DELETE /meetings/busy', () => ({ status: 500, body: { detail: 'boom' } }));
    await expect(HybridMeetingService.delete('busy')).rejects.toMatchObject({ status: 500 });
    cloud.on('DELETE /meetings/both', () => ({ status: 204 }));
    await HybridMeetingService.delete('both');
    expect(deleted).toEqual(['only-here', 'both']);
  });

  it('saves a title locally then in the cloud, raising only when both fail', async () => {
    core.handle('api_save_meeting_title', () => null);
    cloud.on('PUT /meetings/m', () => ({ status: 503 }));
    await expect(HybridMeetingService.saveTitle('m', 'New')).resolves.toBeUndefined();
    expect(cloud.callsTo('PUT /meetings/m')[0].body).toEqual({ title: 'New', title_user_set: true });
    core.handle('api_save_meeting_title', () => {
      throw new Error('locked');
    });
    await expect(HybridMeetingService.saveTitle('m', 'New')).rejects.toMatchObject({ status: 503 });
  });
});

describe('HybridSummaryService.save', () => {
  it('writes the cloud copy first, then the native mirror', async () => {
    const order: string[] = [];
    cloud.on('PUT /meetings/m/summary', (call) => {
      order.push('cloud');
      expect(call.body).toEqual({ summary_json: { markdown: 'edited' } });
      return {};
    });
    core.handle('api_save_meeting_summary', (args) => {
      order.push('native');
      expect(args).toMatchObject({ meetingId: 'm', baseRevision: 0 });
      return null;
    });
    await HybridSummaryService.save('m', { markdown: 'edited' });
    expect(order).toEqual(['cloud', 'native']);
  });

  it('keeps the edit locally when the cloud refuses it', async () => {
    cloud.on('PUT /meetings/m/summary', () => ({ status: 500 }));
    core.handle('api_save_meeting_summary', () => null);
    await expect(HybridSummaryService.save('m', {})).resolves.toBeUndefined();
  });
});
