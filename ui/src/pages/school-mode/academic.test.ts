import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import { academicFields, resolveAcademic, type AcademicTexts } from './academic';

const ACTIVE = {
  school: { id: 'school-active', name: 'Cambridge', country: 'GB' },
  term: { id: 'term-active', label: 'Fall 2025', kind: 'semester', endsOn: '2025-12-19' },
};
const DATES = { startsOn: '2025-09-01', endsOn: '2025-12-19' };

type Payload = Record<string, string>;

/** A catalogue that hands out ids by name, remembering what it was asked. */
function catalogue(failing: string | null = null) {
  const core = installFakeCore();
  const answer = (cmd: string, id: (p: Payload) => string) =>
    core.handle(cmd, ({ payload }) => {
      if (cmd === failing) throw new Error('catalogue unavailable');
      return { id: id(payload as Payload) };
    });
  answer('api_school_create_or_find_school', (p) => `school:${p.name}`);
  answer('api_school_create_or_find_term', (p) => `term:${p.schoolId}/${p.label}`);
  answer('api_school_create_or_find_course', (p) => `course:${p.schoolId}/${p.title}`);
  answer('api_school_create_or_find_instructor', (p) => `instructor:${p.schoolId}/${p.name}`);
  return core;
}

const texts = (change: Partial<AcademicTexts>): AcademicTexts => ({ school: '', term: '', course: '', instructor: '', ...change });

afterEach(() => vi.restoreAllMocks());

describe('resolving the class form academic texts', () => {
  it.each([
    {
      case: 'the active school, named in other letter case, with its term',
      texts: texts({ school: ' cambridge ', term: 'FALL 2025', course: ' Chemistry 101 ', instructor: 'Prof. Kim ' }),
      ids: { schoolId: 'school-active', termId: 'term-active', courseId: 'course:school-active/Chemistry 101', instructorId: 'instructor:school-active/Prof. Kim' },
      created: { school: [], term: [] },
    },
    {
      case: 'the active school with another term label',
      texts: texts({ school: 'Cambridge', term: 'Spring 2026' }),
      ids: { schoolId: 'school-active', termId: 'term:school-active/Spring 2026', courseId: null, instructorId: null },
      created: { school: [], term: [{ schoolId: 'school-active', label: 'Spring 2026', kind: 'other', ...DATES }] },
    },
    {
      case: 'another school, whose term is never the active one even with the same label',
      texts: texts({ school: ' Oxford ', term: 'Fall 2025', course: 'Latin' }),
      ids: { schoolId: 'school:Oxford', termId: 'term:school:Oxford/Fall 2025', courseId: 'course:school:Oxford/Latin', instructorId: null },
      created: {
        school: [{ name: 'Oxford', country: null }],
        term: [{ schoolId: 'school:Oxford', label: 'Fall 2025', kind: 'other', ...DATES }],
      },
    },
    {
      case: 'a school with blank term and course',
      texts: texts({ school: 'Oxford', term: '  ', course: '' }),
      ids: { schoolId: 'school:Oxford', termId: null, courseId: null, instructorId: null },
      created: { school: [{ name: 'Oxford', country: null }], term: [] },
    },
  ])('$case', async ({ texts: given, ids, created }) => {
    const core = catalogue();
    await expect(resolveAcademic(given, ACTIVE, DATES)).resolves.toEqual(ids);
    expect(core.callsOf('api_school_create_or_find_school').map((c) => c.args.payload)).toEqual(created.school);
    expect(core.callsOf('api_school_create_or_find_term').map((c) => c.args.payload)).toEqual(created.term);
  });

  it('creates the school when none is active', async () => {
    catalogue();
    const ids = await resolveAcademic(texts({ school: 'Cambridge', term: 'Fall 2025' }), { school: null, term: null }, DATES);
    expect(ids).toEqual({ schoolId: 'school:Cambridge', termId: 'term:school:Cambridge/Fall 2025', courseId: null, instructorId: null });
  });

  it('skips every lookup when the school is blank', async () => {
    const core = catalogue();
    await expect(resolveAcademic(texts({ school: ' ', term: 'Fall 2025', course: 'Latin', instructor: 'Kim' }), ACTIVE, DATES)).resolves.toBeNull();
    expect(core.calls).toEqual([]);
  });

  it.each(['api_school_create_or_find_school', 'api_school_create_or_find_term', 'api_school_create_or_find_course', 'api_school_create_or_find_instructor'])(
    'gives no ids, with a warning, when %s fails',
    async (failing) => {
      catalogue(failing);
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
      const ids = await resolveAcademic(texts({ school: 'Oxford', term: 'Trinity', course: 'Latin', instructor: 'Kim' }), ACTIVE, DATES);
      expect(ids).toBeNull();
      expect(warn).toHaveBeenCalledOnce();
    },
  );
});

describe('the id fields a save sends', () => {
  const resolved = { schoolId: 'school:Oxford', termId: null, courseId: 'course:1', instructorId: null };
  it.each([
    { case: 'a new class, resolved', ids: resolved, isNew: true, fields: { schoolId: 'school:Oxford', termId: null, courseId: 'course:1', instructorId: null } },
    { case: 'a new class, unresolved', ids: null, isNew: true, fields: { schoolId: 'school-active', termId: null, courseId: null, instructorId: null } },
    { case: 'an edit, resolved', ids: resolved, isNew: false, fields: { schoolId: 'school:Oxford', courseId: 'course:1' } },
    { case: 'an edit, unresolved', ids: null, isNew: false, fields: { schoolId: 'school-active' } },
  ])('$case', ({ ids, isNew, fields }) => {
    expect(academicFields(ids, ACTIVE.school, isNew)).toEqual(fields);
  });

  it('leaves a stored school alone on an edit without any school', () => {
    expect(academicFields(null, null, false)).toEqual({});
    expect(academicFields(null, null, true)).toEqual({ schoolId: null, termId: null, courseId: null, instructorId: null });
  });
});
