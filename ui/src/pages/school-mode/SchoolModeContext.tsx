// The main window's one school-mode state: the mode and its set-up wizard,
// the chosen school and term, the classes with their exceptions, the
// current and next class, and the alarm clock.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText, invoke, listen } from '../../lib/bridge';
import * as school from '../../lib/commands/school';
import { schedulePushSchool } from '../../lib/cloud/schoolSync';
import {
  getActiveSchool,
  getActiveTerm,
  getAppMode,
  getSchoolOnboardingState,
  setActiveSchool as storeActiveSchool,
  setActiveTerm as storeActiveTerm,
  setAppMode,
  setSchoolOnboardingState,
  type ActiveSchool,
  type ActiveTerm,
  type SchoolOnboardingState,
} from '../../lib/storage/localKeys';
import { createStateHolder } from '../../app/stateHolder';
import {
  currentAndNext,
  dueAlarms,
  fromClassRecord,
  fromExceptionRecord,
  localDay,
  occurrencesInRange,
  type ClassException,
  type ClassPayloadInput,
  type Occurrence,
  type SchoolClass,
} from './schedule';

export const ALARM_TICK_MS = 30_000;
export const FOLDERS_CHANGED_EVENT = 'velmaris:folders-changed';
export const CLASS_STARTING_EVENT = 'velmaris:school-class-starting';

/** The clock the alarm scheduler reads; tests replace it. */
export const schoolClock = { now: () => new Date() };

export interface SchoolModeState {
  enabled: boolean;
  setEnabled: (on: boolean) => void;
  showOnboarding: boolean;
  onboardingState: SchoolOnboardingState | null;
  openOnboarding: () => void;
  completeOnboarding: () => void;
  skipOnboarding: () => void;
  activeSchool: ActiveSchool | null;
  activeTerm: ActiveTerm | null;
  setActiveSchool: (s: ActiveSchool | null) => void;
  setActiveTerm: (t: ActiveTerm | null) => void;
  classes: SchoolClass[];
  exceptions: ClassException[];
  loading: boolean;
  error: string | null;
  currentOccurrence: Occurrence | null;
  nextOccurrence: Occurrence | null;
  refresh: () => Promise<void>;
  createClass: (input: ClassPayloadInput) => Promise<SchoolClass>;
  updateClass: (id: string, input: Partial<ClassPayloadInput>) => Promise<SchoolClass>;
  deleteClass: (id: string, options: { deleteFolder: boolean }) => Promise<void>;
  cancelOccurrence: (classId: string, originalDate: string, slotIndex: number, reason: string | null) => Promise<void>;
  rescheduleOccurrence: (args: school.RescheduleArgs) => Promise<void>;
  removeException: (id: string) => Promise<void>;
  getOccurrencesInRange: (from: string, to: string) => Occurrence[];
}

const holder = createStateHolder<SchoolModeState>('SchoolModeContext', 'useSchoolMode must be used within a SchoolModeProvider');
export const useSchoolMode = holder.use;

const announce = (name: string, detail?: unknown) => window.dispatchEvent(new CustomEvent(name, { detail }));

/** The core's payload: slots as JSON text. */
function payloadOf(input: Partial<ClassPayloadInput>): Partial<school.ClassPayload> {
  const { weeklySlots, ...rest } = input;
  return weeklySlots ? { ...rest, weeklySlots: JSON.stringify(weeklySlots) } : rest;
}

export function SchoolModeProvider({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const [enabled, setEnabledState] = useState(() => getAppMode() === 'school');
  const [onboardingState, setOnboarding] = useState(getSchoolOnboardingState);
  const [activeSchool, setSchool] = useState(getActiveSchool);
  const [activeTerm, setTerm] = useState(getActiveTerm);
  const [classes, setClasses] = useState<SchoolClass[]>([]);
  const [exceptions, setExceptions] = useState<ClassException[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [current, setCurrent] = useState<Occurrence | null>(null);
  const [next, setNext] = useState<Occurrence | null>(null);

  useEffect(() => {
    const onMode = (event: Event) => setEnabledState((event as CustomEvent).detail === 'school');
    const onWizard = (event: Event) => setOnboarding((event as CustomEvent).detail ?? getSchoolOnboardingState());
    window.addEventListener('velmaris:app-mode-changed', onMode);
    window.addEventListener('velmaris:school-onboarding-state-changed', onWizard);
    return () => {
      window.removeEventListener('velmaris:app-mode-changed', onMode);
      window.removeEventListener('velmaris:school-onboarding-state-changed', onWizard);
    };
  }, []);

  const setEnabled = useCallback((on: boolean) => {
    const wasSchool = getAppMode() === 'school';
    setAppMode(on ? 'school' : 'standard');
    if (on && !wasSchool && getSchoolOnboardingState() === null) {
      console.info('[SchoolMode] First activation — opening onboarding wizard');
      setSchoolOnboardingState('active');
    }
  }, []);
  const wizard = useCallback((state: SchoolOnboardingState) => () => setSchoolOnboardingState(state), []);

  const refresh = useCallback(async () => {
    setLoading(true);
    try {
      const list = (await school.listClasses()).map(fromClassRecord);
      const perClass = await Promise.all(list.map((c) => school.listExceptions(c.id)));
      setClasses(list);
      setExceptions(perClass.flat().map(fromExceptionRecord));
      setError(null);
    } catch (failure) {
      console.warn('[SchoolModeContext] Failed to load classes:', failure);
      setError(errorText(failure));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    if (!enabled) {
      setClasses([]);
      setExceptions([]);
      setCurrent(null);
      setNext(null);
      setError(null);
      return;
    }
    void refresh();
    invoke('request_notification_permission')
      .then(() => invoke('set_notification_consent', { consent: true }))
      .catch((failure: unknown) => console.warn('[SchoolMode] notification permission setup failed:', failure));
    const pending = listen('school-sync-imported', () => void refresh());
    return () => void pending.then((unlisten) => unlisten()).catch(() => {});
  }, [enabled, refresh]);

  // The alarm clock.
  const firing = useRef(new Set<string>());
  useEffect(() => {
    if (!enabled) return;
    console.info('[SchoolModeContext] Alarm scheduler started');
    const tick = () => {
      const now = schoolClock.now();
      const found = currentAndNext(classes, exceptions, now);
      setCurrent(found.current);
      setNext(found.next);
      const today = localDay(now);
      for (const { occurrence, kind } of dueAlarms(occurrencesInRange(classes, exceptions, today, today), now)) {
        const key = `${occurrence.classId}#${occurrence.date}#${kind}`;
        if (firing.current.has(key)) continue;
        firing.current.add(key);
        void (async () => {
          try {
            if (await school.hasAlarmFired(occurrence.classId, occurrence.date, kind)) return;
            const where = occurrence.location ? ` · ${occurrence.location}` : '';
            const title = kind === 'reminder' ? t('schoolMode.alarm.soon') : t('schoolMode.alarm.now');
            const body =
              (kind === 'reminder' ? t('schoolMode.alarm.startsIn', { name: occurrence.className, minutes: occurrence.reminderMinutesBefore }) : occurrence.className) + where;
            toast.info(title, { description: body, duration: kind === 'reminder' ? 6000 : 10000 });
            if (kind === 'start') announce(CLASS_STARTING_EVENT, occurrence);
            await school.recordAlarmFired(occurrence.classId, occurrence.date, kind);
          } catch (failure) {
            console.warn('[SchoolModeContext] Alarm firing failed:', failure);
          } finally {
            firing.current.delete(key);
          }
        })();
      }
    };
    tick();
    const timer = setInterval(tick, ALARM_TICK_MS);
    return () => {
      clearInterval(timer);
      console.info('[SchoolModeContext] Alarm scheduler stopped');
    };
  }, [enabled, classes, exceptions, t]);

  const replaceException = (record: Record<string, unknown>) => {
    schedulePushSchool();
    const made = fromExceptionRecord(record);
    setExceptions((list) => [
      ...list.filter((e) => !(e.classId === made.classId && e.originalDate === made.originalDate && e.slotIndex === made.slotIndex)),
      made,
    ]);
  };

  const value = useMemo<SchoolModeState>(
    () => ({
      enabled,
      setEnabled,
      showOnboarding: enabled && onboardingState === 'active',
      onboardingState,
      openOnboarding: wizard('active'),
      completeOnboarding: wizard('completed'),
      skipOnboarding: wizard('skipped'),
      activeSchool,
      activeTerm,
      setActiveSchool: (s) => {
        storeActiveSchool(s);
        setSchool(s);
        if (!s) {
          storeActiveTerm(null);
          setTerm(null);
        }
      },
      setActiveTerm: (term) => {
        storeActiveTerm(term);
        setTerm(term);
      },
      classes,
      exceptions,
      loading,
      error,
      currentOccurrence: current,
      nextOccurrence: next,
      refresh,
      createClass: async (input) => {
        const made = fromClassRecord(await school.createClass(payloadOf(input) as school.ClassPayload));
        schedulePushSchool();
        setClasses((list) => [...list, made]);
        if (!input.folderId) announce(FOLDERS_CHANGED_EVENT);
        return made;
      },
      updateClass: async (id, input) => {
        const before = classes.find((c) => c.id === id);
        const made = fromClassRecord(await school.updateClass(id, payloadOf(input)));
        schedulePushSchool();
        setClasses((list) => list.map((c) => (c.id === id ? made : c)));
        if (before && before.name !== made.name) announce(FOLDERS_CHANGED_EVENT);
        return made;
      },
      deleteClass: async (id, { deleteFolder }) => {
        await school.deleteClass(id, deleteFolder);
        schedulePushSchool();
        setClasses((list) => list.filter((c) => c.id !== id));
        setExceptions((list) => list.filter((e) => e.classId !== id));
        if (deleteFolder) announce(FOLDERS_CHANGED_EVENT);
      },
      cancelOccurrence: async (classId, originalDate, slotIndex, reason) =>
        replaceException(await school.cancelOccurrence(classId, originalDate, slotIndex, reason)),
      rescheduleOccurrence: async (args) => replaceException(await school.rescheduleOccurrence(args)),
      removeException: async (id) => {
        await school.removeException(id);
        schedulePushSchool();
        setExceptions((list) => list.filter((e) => e.id !== id));
      },
      getOccurrencesInRange: (from, to) => occurrencesInRange(classes, exceptions, from, to),
    }),
    [enabled, setEnabled, onboardingState, wizard, activeSchool, activeTerm, classes, exceptions, loading, error, current, next, refresh],
  );
  return <holder.Provider value={value}>{children}</holder.Provider>;
}
