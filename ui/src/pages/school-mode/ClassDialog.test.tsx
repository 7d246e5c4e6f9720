import { fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import { renderInEnglish } from '../../test/withI18n';
import { setActiveSchool, setActiveTerm } from '../../lib/storage/localKeys';
import { ClassDialog } from './ClassDialog';
import { SchoolModeProvider } from './SchoolModeContext';
import { fromClassRecord } from './schedule';

const LATIN = fromClassRecord({
  id: 'latin',
  name: 'Latin',
  color: 'red',
  starts_on: '2025-09-01',
  ends_on: '2025-12-19',
  weekly_slots: JSON.stringify([{ weekday: 2, start: '09:00', end: '10:00' }]),
  school_id: 'school-old',
  term_id: 'term-old',
});

function show(editing: typeof LATIN | 'new', failCourse = false) {
  const core = installFakeCore();
  const saved = (_: unknown, args: Record<string, unknown>) => ({ id: 'c1', name: 'x', weekly_slots: '[]', ...args });
  core
    .handle('api_school_create_or_find_school', ({ payload }) => ({ id: `school:${(payload as { name: string }).name}` }))
    .handle('api_school_create_or_find_term', () => ({ id: 'term-new' }))
    .handle('api_school_create_or_find_course', () => {
      if (failCourse) throw new Error('catalogue unavailable');
      return { id: 'course-new' };
    })
    .handle('api_school_create_or_find_instructor', () => ({ id: 'instructor-new' }))
    .handle('api_school_create_class', (args) => saved(null, args))
    .handle('api_school_update_class', (args) => saved(null, args));
  const onClose = vi.fn();
  renderInEnglish(
    <SchoolModeProvider>
      <ClassDialog editing={editing} onClose={onClose} />
    </SchoolModeProvider>,
  );
  return { core, onClose };
}

const field = (name: string) => screen.getByRole('textbox', { name }) as HTMLInputElement;
const type = (name: string, value: string) => fireEvent.change(field(name), { target: { value } });

beforeEach(() => {
  setActiveSchool({ id: 'school-active', name: 'Cambridge', country: 'GB' });
  // An end far ahead, so a new class's term dates are valid whatever today is.
  setActiveTerm({ id: 'term-active', label: 'Fall 2025', kind: 'semester', endsOn: '2099-12-19' });
});
afterEach(() => vi.restoreAllMocks());

describe('the class dialog academic fields', () => {
  it('starts a new class at the active school and term, and keeps term and course shut while the school is blank', () => {
    show('new');
    expect(screen.getByText('Academic (optional)')).toBeTruthy();
    expect(field('School (e.g. Cambridge)').value).toBe('Cambridge');
    expect(field('Term (e.g. Fall 2025)').value).toBe('Fall 2025');
    expect(field('Course (e.g. Chemistry 101)').placeholder).toBe('Course (e.g. Chemistry 101)');
    type('School (e.g. Cambridge)', '   ');
    expect(field('Term (e.g. Fall 2025)').disabled).toBe(true);
    expect(field('Course (e.g. Chemistry 101)').disabled).toBe(true);
  });

  it('creates the class with the active ids and a found course and instructor', async () => {
    const { core, onClose } = show('new');
    type('Class name', 'Chemistry');
    type('Instructor (e.g. Prof. Kim)', ' Prof. Kim ');
    type('Course (e.g. Chemistry 101)', 'Chemistry 101');
    fireEvent.click(screen.getByRole('button', { name: 'Create class' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(core.callsOf('api_school_create_or_find_school')).toEqual([]);
    expect(core.callsOf('api_school_create_class')[0].args.payload).toMatchObject({
      name: 'Chemistry',
      instructor: 'Prof. Kim',
      schoolId: 'school-active',
      termId: 'term-active',
      courseId: 'course-new',
      instructorId: 'instructor-new',
    });
  });

  it('starts an edit blank, and sends only the ids it resolved', async () => {
    const { core, onClose } = show(LATIN);
    expect(field('School (e.g. Cambridge)').value).toBe('');
    expect(field('Term (e.g. Fall 2025)').value).toBe('');
    type('School (e.g. Cambridge)', 'Oxford');
    type('Course (e.g. Chemistry 101)', 'Latin I');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    const patch = core.callsOf('api_school_update_class')[0].args.patch as Record<string, unknown>;
    expect(patch).toMatchObject({ name: 'Latin', schoolId: 'school:Oxford', courseId: 'course-new' });
    expect(patch).not.toHaveProperty('termId');
    expect(patch).not.toHaveProperty('instructorId');
  });

  it('saves a new class without the ids when a lookup fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { core, onClose } = show('new', true);
    type('Class name', 'Chemistry');
    type('School (e.g. Cambridge)', 'Oxford');
    type('Course (e.g. Chemistry 101)', 'Chemistry 101');
    fireEvent.click(screen.getByRole('button', { name: 'Create class' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(warn).toHaveBeenCalled();
    expect(core.callsOf('api_school_create_class')[0].args.payload).toMatchObject({
      schoolId: 'school-active',
      termId: null,
      courseId: null,
      instructorId: null,
    });
  });
});
