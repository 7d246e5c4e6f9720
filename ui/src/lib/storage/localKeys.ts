// Every local-storage key of the page, with its reader and writer. Invalid
// values read as the documented default or as none.
import { readLocal, readLocalJson, removeLocal, writeLocal, writeLocalJson } from './localStorage';

export const LOCAL_KEYS = {
  theme: 'velmaris-theme',
  startupCheckInProgress: 'velmaris-startup-check-in-progress',
  authModalLanguagePick: 'velmaris-auth-modal-language-pick',
  interfaceLanguage: 'velmaris-language',
  appMode: 'velmaris.appMode',
  schoolWeekStartsOn: 'velmaris.school.weekStartsOn',
  schoolDefaultReminderMinutes: 'velmaris.school.defaultReminderMinutes',
  schoolTutorialSeen: 'velmaris.school.tutorialSeen',
  schoolOnboardingState: 'velmaris.school.onboardingState',
  schoolActiveSchool: 'velmaris.school.activeSchool',
  schoolActiveTerm: 'velmaris.school.activeTerm',
  lastRecordingError: 'velmaris:lastRecordingError',
  downloadingModels: 'downloading-models',
  showConfidenceIndicator: 'showConfidenceIndicator',
} as const;

export const chatHistoryKey = (meetingId: string) => `rag-chat-history-${meetingId}`;
export const meetingContextKey = (meetingId: string) => `meeting_context_${meetingId}`;
export const toggleBlockKey = (blockId: string) => `toggle-${blockId}`;

function announce(name: string, detail: unknown): void {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

// Start-up check marker.
export const markStartupCheckRunning = () => writeLocal(LOCAL_KEYS.startupCheckInProgress, 'true');
export const clearStartupCheckMarker = () => removeLocal(LOCAL_KEYS.startupCheckInProgress);

// Language picked in the sign-in dialog before signing in; read once.
export const setAuthModalLanguagePick = (code: string) => writeLocal(LOCAL_KEYS.authModalLanguagePick, code);
export function takeAuthModalLanguagePick(): string | null {
  const code = readLocal(LOCAL_KEYS.authModalLanguagePick);
  removeLocal(LOCAL_KEYS.authModalLanguagePick);
  return code;
}

// School mode.
export type AppMode = 'school' | 'standard';
export const getAppMode = (): AppMode => (readLocal(LOCAL_KEYS.appMode) === 'school' ? 'school' : 'standard');
export function setAppMode(mode: AppMode): void {
  writeLocal(LOCAL_KEYS.appMode, mode);
  announce('velmaris:app-mode-changed', mode);
}

/** 0 for Sunday; anything else stored means Monday (1), the default. */
export const getSchoolWeekStartsOn = (): 0 | 1 => (readLocal(LOCAL_KEYS.schoolWeekStartsOn) === '0' ? 0 : 1);
export const setSchoolWeekStartsOn = (day: 0 | 1) => writeLocal(LOCAL_KEYS.schoolWeekStartsOn, String(day));

export const DEFAULT_REMINDER_MINUTES = 10;
export function getSchoolDefaultReminderMinutes(): number {
  const raw = readLocal(LOCAL_KEYS.schoolDefaultReminderMinutes);
  if (raw === null || raw.trim() === '') return DEFAULT_REMINDER_MINUTES;
  const minutes = Number(raw);
  return Number.isFinite(minutes) && minutes >= 0 ? minutes : DEFAULT_REMINDER_MINUTES;
}
export const setSchoolDefaultReminderMinutes = (minutes: number) =>
  writeLocal(LOCAL_KEYS.schoolDefaultReminderMinutes, String(minutes));

export type SchoolOnboardingState = 'active' | 'completed' | 'skipped';
const ONBOARDING_STATES: readonly string[] = ['active', 'completed', 'skipped'];

/** The wizard state; the legacy "tutorial seen" flag alone counts as completed and is written back. */
export function getSchoolOnboardingState(): SchoolOnboardingState | null {
  const stored = readLocal(LOCAL_KEYS.schoolOnboardingState);
  if (stored !== null && ONBOARDING_STATES.includes(stored)) return stored as SchoolOnboardingState;
  if (readLocal(LOCAL_KEYS.schoolTutorialSeen) === 'true') {
    writeLocal(LOCAL_KEYS.schoolOnboardingState, 'completed');
    return 'completed';
  }
  return null;
}
export function setSchoolOnboardingState(state: SchoolOnboardingState): void {
  writeLocal(LOCAL_KEYS.schoolOnboardingState, state);
  announce('velmaris:school-onboarding-state-changed', state);
}

/** A stored JSON object, valid only with text in each of the required fields. */
function readLocalRecord(key: string, requiredText: readonly string[]): Record<string, unknown> | null {
  const value = readLocalJson(key);
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  return requiredText.every((field) => typeof record[field] === 'string') ? record : null;
}

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);

export interface ActiveSchool {
  id: string;
  name: string;
  country: string | null;
}
export function getActiveSchool(): ActiveSchool | null {
  const value = readLocalRecord(LOCAL_KEYS.schoolActiveSchool, ['id', 'name']);
  if (!value) return null;
  return { id: value.id as string, name: value.name as string, country: textOrNull(value.country) };
}
export function setActiveSchool(school: ActiveSchool | null): void {
  if (school) writeLocalJson(LOCAL_KEYS.schoolActiveSchool, school);
  else removeLocal(LOCAL_KEYS.schoolActiveSchool);
}

export interface ActiveTerm {
  id: string;
  label: string;
  kind: string;
  endsOn: string | null;
}
export function getActiveTerm(): ActiveTerm | null {
  const value = readLocalRecord(LOCAL_KEYS.schoolActiveTerm, ['id', 'label']);
  if (!value) return null;
  return {
    id: value.id as string,
    label: value.label as string,
    kind: textOrNull(value.kind) ?? 'other',
    endsOn: textOrNull(value.endsOn),
  };
}
export function setActiveTerm(term: ActiveTerm | null): void {
  if (term) writeLocalJson(LOCAL_KEYS.schoolActiveTerm, term);
  else removeLocal(LOCAL_KEYS.schoolActiveTerm);
}

// Recording and meeting pages.
export const getLastRecordingError = (): unknown => readLocalJson(LOCAL_KEYS.lastRecordingError);
export const setLastRecordingError = (error: unknown) => writeLocalJson(LOCAL_KEYS.lastRecordingError, error);

export function getDownloadingModels(): string[] {
  const value = readLocalJson(LOCAL_KEYS.downloadingModels);
  return Array.isArray(value) ? value.filter((name): name is string => typeof name === 'string') : [];
}
export const setDownloadingModels = (names: readonly string[]) => writeLocalJson(LOCAL_KEYS.downloadingModels, names);

export const getShowConfidenceIndicator = (): boolean => readLocal(LOCAL_KEYS.showConfidenceIndicator) !== 'false';
export const setShowConfidenceIndicator = (show: boolean) =>
  writeLocal(LOCAL_KEYS.showConfidenceIndicator, String(show));

export function getChatHistory(meetingId: string): unknown[] {
  const value = readLocalJson(chatHistoryKey(meetingId));
  return Array.isArray(value) ? value : [];
}
export const setChatHistory = (meetingId: string, messages: readonly unknown[]) =>
  writeLocalJson(chatHistoryKey(meetingId), messages);

export const getMeetingContext = (meetingId: string): string => readLocal(meetingContextKey(meetingId)) ?? '';
export function setMeetingContext(meetingId: string, context: string): void {
  if (context === '') removeLocal(meetingContextKey(meetingId));
  else writeLocal(meetingContextKey(meetingId), context);
}

/** Open state of a collapsible notes block; null when never toggled. */
export function getBlockOpen(blockId: string): boolean | null {
  const raw = readLocal(toggleBlockKey(blockId));
  return raw === null ? null : raw === 'true';
}
export const setBlockOpen = (blockId: string, open: boolean) => writeLocal(toggleBlockKey(blockId), String(open));
