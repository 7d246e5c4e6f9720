import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import type { FakeCore } from '../bridge/transports/fake';
import { FakeStoreFiles } from '../bridge/transports/fakeStore';
import { pullMeetings, pushMeeting, unpushedMeetingIds } from './meetingSync';
import * as platform from './platformClient';
import { chunksOf, pullSchool, pushSchool, type SchoolBatch } from './schoolSync';
import { FakeCloud } from './testing/fakeCloud';

let core: FakeCore;
let cloud: FakeCloud;
let stores: FakeStoreFiles;

beforeEach(() => {
  for (const level of ['warn', 'info', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  core = installFakeCore();
  stores = new FakeStoreFiles(core);
  cloud = new FakeCloud(core);
  localStorage.clear();
  platform.setTokens('tok', 'refresh');
});

const cursors = () => stores.saved.get('cloud-sync.json') ?? {};

describe('pullMeetings', () => {
  it('follows the pages by server time and stores the last one', async () => {
    const pages = [
      { meetings: [{ id: 'a' }], transcripts: [{}, {}], server_time: 'T1', has_more: true },
      { meetings: [{ id: 'b' }], summaries: [{}], server_time: 'T2', has_more: false },
    ];
    cloud.on('POST /sync/pull', () => pages.shift());
    const imported: unknown[] = [];
    core.handle('cloud_sync_import', (args) => imported.push(args.data));
    await expect(pullMeetings()).resolves.toBe(5);
    expect(cloud.callsTo('POST /sync/pull').map((c) => c.body)).toEqual([
      { since: '2000-01-01T00:00:00Z' },
      { since: 'T1' },
    ]);
    expect(imported).toHaveLength(2);
    expect(cursors().lastMeetingSyncAt).toBe('T2');
  });

  it('leaves the cursor as it was when a page fails', async () => {
    stores.seed('cloud-sync.json', { lastMeetingSyncAt: 'T0' });
    let n = 0;
    cloud.on('POST /sync/pull', () => (n++ === 0 ? { server_time: 'T5', has_more: true } : { status: 400 }));
    core.handle('cloud_sync_import', () => null);
    await pullMeetings();
    expect(cloud.callsTo('POST /sync/pull')[0].body).toEqual({ since: 'T0' });
    expect(cursors().lastMeetingSyncAt).toBeUndefined();
  });

  it('does nothing without a token', async () => {
    platform.clearSession();
    await pullMeetings();
    expect(cloud.calls).toHaveLength(0);
  });
});

describe('pushMeeting', () => {
  const meeting = (isPrivate: boolean) => ({
    id: 'm1',
    title: 'Weekly',
    created_at: 'c',
    updated_at: 'u',
    tags: '["work"]',
    is_private: isPrivate,
    transcripts: [{ id: 't1', text: 'Hello', timestamp: '00:01', speaker_id: 'spk1' }],
  });

  beforeEach(() => {
    core.handle('api_get_summary', () => ({ status: 'completed', data: { markdown: 'x' }, revision: 4 }));
    core.handle('api_get_user_notes', () => ({ exists: true, content_json: [{ type: 'p' }], updated_at: 'n' }));
  });

  it('sends the meeting with transcripts, summary and notes', async () => {
    core.handle('api_get_meeting', () => meeting(false));
    cloud.on('POST /sync/push', () => ({ accepted: 4 }));
    await expect(pushMeeting('m1')).resolves.toBe(true);
    const body = cloud.callsTo('POST /sync/push')[0].body as Record<string, Record<string, unknown>[]>;
    expect(body.meetings[0]).toMatchObject({ id: 'm1', tags: ['work'], status: 'completed', is_private: false });
    expect(body.transcripts[0]).toMatchObject({ transcript: 'Hello', sequence_id: 0, speaker_label: 'spk1', updated_at: 'u' });
    expect(body.summaries[0]).toMatchObject({ result: { markdown: 'x' }, revision: 4 });
    expect(body.user_notes[0]).toMatchObject({ id: 'm1-notes', content_json: [{ type: 'p' }] });
  });

  it('sends only the record of a private meeting', async () => {
    core.handle('api_get_meeting', () => meeting(true));
    cloud.on('POST /sync/push', () => ({ accepted: 1 }));
    await pushMeeting('m1');
    const body = cloud.callsTo('POST /sync/push')[0].body as Record<string, unknown[]>;
    expect([body.meetings.length, body.transcripts.length, body.summaries.length, body.user_notes.length]).toEqual([1, 0, 0, 0]);
  });

  it('remembers a meeting whose push failed until a later push succeeds', async () => {
    core.handle('api_get_meeting', () => meeting(false));
    cloud.on('POST /sync/push', () => ({ status: 422 }));
    await expect(pushMeeting('m1')).resolves.toBe(false);
    expect(unpushedMeetingIds()).toEqual(['m1']);
    cloud.on('POST /sync/push', () => ({ accepted: 1 }));
    await pushMeeting('m1');
    expect(unpushedMeetingIds()).toEqual([]);
  });
});

describe('school sync', () => {
  const empty = (): SchoolBatch => ({
    schools: [], terms: [], courses: [], instructors: [], classes: [], class_exceptions: [], class_alarm_log: [], folders: [],
  });

  it('chunks 1200 terms into 500, 500 and 200 and alarm rows by 2000', () => {
    const batch = empty();
    batch.terms = Array.from({ length: 1200 }, (_, i) => ({ id: i }));
    batch.class_alarm_log = Array.from({ length: 2500 }, (_, i) => ({ id: i }));
    expect(chunksOf(batch).map((c) => [c.terms.length, c.class_alarm_log.length])).toEqual([
      [500, 2000],
      [500, 500],
      [200, 0],
    ]);
  });

  it('pushes the changed rows and stores the last server time', async () => {
    core
      .handle('api_school_list_schools', () => [{ id: 's', updated_at: '2026-01-01' }])
      .handle('api_school_list_terms', () => Array.from({ length: 1200 }, (_, i) => ({ id: `t${i}`, created_at: '2026-02-01' })))
      .handle('api_school_list_courses', () => [{ id: 'old', updated_at: '1999-01-01' }])
      .handle('api_school_list_instructors', () => [])
      .handle('api_school_list_classes_for_sync', () => [])
      .handle('api_school_list_alarms', () => [])
      .handle('api_school_list_folders_for_sync', () => []);
    let n = 0;
    cloud.on('POST /sync/school/push', () => ({ server_time: `S${++n}`, accepted: 1 }));
    await pushSchool();
    const sent = cloud.callsTo('POST /sync/school/push').map((c) => (c.body as SchoolBatch).terms.length);
    expect(sent).toEqual([500, 500, 200]);
    expect((cloud.callsTo('POST /sync/school/push')[0].body as SchoolBatch).courses).toEqual([]);
    expect(cursors().lastSchoolPushAt).toBe('S3');
  });

  it('aborts a pull whose cursor cannot advance and stores nothing', async () => {
    stores.seed('cloud-sync.json', { lastSchoolPullAt: '2026-05-01' });
    core.handle('school_sync_import', () => null);
    cloud.on('POST /sync/school/pull', () => ({ classes: [{ updated_at: '2026-01-01' }], has_more: true }));
    await pullSchool();
    expect(console.warn).toHaveBeenCalledWith('[SchoolSync] has_more=true but cursor cannot advance; aborting pull loop');
    expect(cursors().lastSchoolPullAt).toBeUndefined();
  });

  it('follows the latest row time to the next page and stores the server time at the end', async () => {
    core.handle('school_sync_import', () => null);
    const pages = [
      { terms: [{ updated_at: '2026-03-01' }], class_alarm_log: [{ fired_at: '2026-04-01' }], has_more: true },
      { has_more: false, server_time: 'END' },
    ];
    cloud.on('POST /sync/school/pull', () => pages.shift());
    await pullSchool();
    expect(cloud.callsTo('POST /sync/school/pull').map((c) => c.body)).toEqual([
      { since: '2000-01-01T00:00:00Z' },
      { since: '2026-04-01' },
    ]);
    expect(cursors().lastSchoolPullAt).toBe('END');
  });
});
