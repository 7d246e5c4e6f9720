// The native school commands: classes, their exceptions, the alarm log, the
// catalogue of schools and terms, and the schedule import.
import { invoke } from '../bridge';

type Row = Record<string, unknown>;

export interface ClassPayload {
  name: string;
  instructor?: string | null;
  location?: string | null;
  color?: string | null;
  startsOn: string;
  endsOn: string;
  /** The slot list as JSON text, as the core stores it. */
  weeklySlots: string;
  reminderMinutesBefore: number;
  folderId?: string | null;
  courseId?: string | null;
  instructorId?: string | null;
  termId?: string | null;
  schoolId?: string | null;
}

export interface RescheduleArgs {
  classId: string;
  originalDate: string;
  slotIndex: number;
  newDate: string;
  newStart: string;
  newEnd: string;
  newLocation?: string | null;
  reason?: string | null;
}

export const listClasses = () => invoke<Row[]>('api_school_list_classes');
export const createClass = (payload: ClassPayload) => invoke<Row>('api_school_create_class', { payload });
export const updateClass = (classId: string, patch: Partial<ClassPayload>) => invoke<Row>('api_school_update_class', { classId, patch });
export const deleteClass = (classId: string, deleteFolder: boolean) => invoke<Row>('api_school_delete_class', { classId, deleteFolder });
export const listExceptions = (classId: string) => invoke<Row[]>('api_school_list_exceptions', { classId });
export const cancelOccurrence = (classId: string, originalDate: string, slotIndex: number, reason: string | null) =>
  invoke<Row>('api_school_cancel_occurrence', { classId, originalDate, slotIndex, reason });
export const rescheduleOccurrence = (payload: RescheduleArgs) => invoke<Row>('api_school_reschedule_occurrence', { payload });
export const removeException = (exceptionId: string) => invoke<boolean>('api_school_remove_exception', { exceptionId });
export const hasAlarmFired = (classId: string, occurrenceDate: string, alarmKind: string) =>
  invoke<boolean>('api_school_has_alarm_fired', { classId, occurrenceDate, alarmKind });
export const recordAlarmFired = (classId: string, occurrenceDate: string, alarmKind: string) =>
  invoke<Row>('api_school_record_alarm_fired', { classId, occurrenceDate, alarmKind });

export interface ImportedEntry {
  courseName: string;
  instructor: string;
  location: string;
  weekday: number;
  start: string;
  end: string;
}

export const importScheduleFromImage = (imageBytes: number[], mediaType: string, apiKey: string | null) =>
  invoke<ImportedEntry[]>('api_school_import_schedule_from_image', { imageBytes, mediaType, apiKey });

/** Stores a provider key without touching the rest of the model configuration. */
export const saveApiKeyOnly = (provider: string, apiKey: string) => invoke<null>('api_save_api_key_only', { provider, apiKey });

export interface SchoolRow {
  id: string;
  name: string;
  country?: string | null;
}

export const listSchools = (query: string, limit: number) => invoke<SchoolRow[]>('api_school_list_schools', { query, limit });
export const createOrFindSchool = (name: string, country: string | null) =>
  invoke<SchoolRow>('api_school_create_or_find_school', { payload: { name, country } });
export const createOrFindTerm = (payload: { schoolId: string; label: string; kind: string; startsOn: string; endsOn: string }) =>
  invoke<{ id: string; label: string; kind: string; ends_on?: string | null }>('api_school_create_or_find_term', { payload });
export const createOrFindCourse = (payload: { schoolId: string; code?: string | null; title?: string | null }) =>
  invoke<{ id: string }>('api_school_create_or_find_course', { payload });
export const createOrFindInstructor = (payload: { schoolId: string; name: string }) =>
  invoke<{ id: string }>('api_school_create_or_find_instructor', { payload });
export const getEducationLevels = () => invoke<string | null>('get_education_levels');
export const setEducationLevels = (levels: string) => invoke<null>('set_education_levels', { levels });
export const getCountry = () => invoke<string | null>('get_country');
export const setCountry = (country: string) => invoke<null>('set_country', { country });
