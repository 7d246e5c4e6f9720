// The class form's optional academic texts (school, term, course, and the
// instructor's name) turned into catalogue ids: the active school and term
// when the texts name them, else rows created or found in the catalogue.
import * as school from '../../lib/commands/school';
import { schedulePushSchool } from '../../lib/cloud/schoolSync';
import type { ActiveSchool, ActiveTerm } from '../../lib/storage/localKeys';
import type { ClassPayloadInput } from './schedule';

export interface AcademicTexts {
  school: string;
  term: string;
  course: string;
  instructor: string;
}

export interface AcademicIds {
  schoolId: string;
  termId: string | null;
  courseId: string | null;
  instructorId: string | null;
}

const sameText = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/**
 * The ids for the texts; null when the school is blank or any lookup fails
 * (logged), so the class is saved without them. A new term spans the
 * class's own dates.
 */
export async function resolveAcademic(
  texts: AcademicTexts,
  active: { school: ActiveSchool | null; term: ActiveTerm | null },
  dates: { startsOn: string; endsOn: string },
): Promise<AcademicIds | null> {
  const schoolName = texts.school.trim();
  if (!schoolName) return null;
  try {
    const isActive = active.school !== null && sameText(active.school.name, schoolName);
    const schoolId = isActive ? active.school!.id : (await school.createOrFindSchool(schoolName, null)).id;
    const label = texts.term.trim();
    const course = texts.course.trim();
    const instructor = texts.instructor.trim();
    const [termId, courseId, instructorId] = await Promise.all([
      !label
        ? null
        : isActive && active.term && sameText(active.term.label, label)
          ? active.term.id
          : school.createOrFindTerm({ schoolId, label, kind: 'other', ...dates }).then((row) => row.id),
      course ? school.createOrFindCourse({ schoolId, title: course }).then((row) => row.id) : null,
      instructor ? school.createOrFindInstructor({ schoolId, name: instructor }).then((row) => row.id) : null,
    ]);
    schedulePushSchool();
    return { schoolId, termId, courseId, instructorId };
  } catch (failure) {
    console.warn('[ClassDialog] Academic details could not be resolved; saving the class without them:', failure);
    return null;
  }
}

type IdFields = Pick<ClassPayloadInput, 'schoolId' | 'termId' | 'courseId' | 'instructorId'>;

/**
 * The id fields a save sends. A new class gets all of them, null where
 * unresolved; an edit sends only the ids that resolved, so a class keeps its
 * stored ones when the (initially empty) texts are left alone. The school is
 * the resolved one, else the active school.
 */
export function academicFields(ids: AcademicIds | null, activeSchool: ActiveSchool | null, isNew: boolean): IdFields {
  const schoolId = ids?.schoolId ?? activeSchool?.id ?? null;
  if (isNew) {
    return { schoolId, termId: ids?.termId ?? null, courseId: ids?.courseId ?? null, instructorId: ids?.instructorId ?? null };
  }
  const fields: IdFields = {};
  if (schoolId) fields.schoolId = schoolId;
  if (ids?.termId) fields.termId = ids.termId;
  if (ids?.courseId) fields.courseId = ids.courseId;
  if (ids?.instructorId) fields.instructorId = ids.instructorId;
  return fields;
}
