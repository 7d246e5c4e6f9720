import { describe, expect, it, vi } from 'vitest';
import {
  getActiveSchool,
  getActiveTerm,
  getAppMode,
  getMeetingContext,
  getSchoolDefaultReminderMinutes,
  getSchoolOnboardingState,
  getSchoolWeekStartsOn,
  getShowConfidenceIndicator,
  LOCAL_KEYS,
  setAppMode,
  setMeetingContext,
  takeAuthModalLanguagePick,
  setAuthModalLanguagePick,
} from './localKeys';
import { readLocal } from './localStorage';

const store = (key: string, value: string) => window.localStorage.setItem(key, value);

describe('local storage keys', () => {
  it.each([
    [null, 10],
    ['-5', 10],
    ['0', 0],
    ['25', 25],
    ['soon', 10],
    ['', 10],
  ])('reads the default reminder minutes %o as %d', (stored, expected) => {
    if (stored !== null) store(LOCAL_KEYS.schoolDefaultReminderMinutes, stored);
    expect(getSchoolDefaultReminderMinutes()).toBe(expected);
  });

  it('reads the legacy tutorial flag as a completed onboarding and writes it back', () => {
    store(LOCAL_KEYS.schoolTutorialSeen, 'true');
    expect(getSchoolOnboardingState()).toBe('completed');
    expect(readLocal(LOCAL_KEYS.schoolOnboardingState)).toBe('completed');
  });

  it('keeps a stored onboarding state over the legacy flag, and reads none without either', () => {
    expect(getSchoolOnboardingState()).toBeNull();
    store(LOCAL_KEYS.schoolTutorialSeen, 'true');
    store(LOCAL_KEYS.schoolOnboardingState, 'skipped');
    expect(getSchoolOnboardingState()).toBe('skipped');
  });

  it('accepts an active school or term only with its text id and name or label', () => {
    store(LOCAL_KEYS.schoolActiveSchool, '{"name":"North High"}');
    expect(getActiveSchool()).toBeNull();
    store(LOCAL_KEYS.schoolActiveSchool, '{"id":"s1","name":"North High"}');
    expect(getActiveSchool()).toEqual({ id: 's1', name: 'North High', country: null });
    store(LOCAL_KEYS.schoolActiveTerm, 'not json');
    expect(getActiveTerm()).toBeNull();
    store(LOCAL_KEYS.schoolActiveTerm, '{"id":"t1","label":"Spring"}');
    expect(getActiveTerm()).toEqual({ id: 't1', label: 'Spring', kind: 'other', endsOn: null });
  });

  it('announces an app mode change and reads anything but "school" as standard', () => {
    const heard = vi.fn();
    window.addEventListener('velmaris:app-mode-changed', (event) => heard((event as CustomEvent).detail));
    setAppMode('school');
    expect(getAppMode()).toBe('school');
    expect(heard).toHaveBeenCalledWith('school');
    store(LOCAL_KEYS.appMode, 'party');
    expect(getAppMode()).toBe('standard');
  });

  it('reads the small flags with their defaults', () => {
    expect(getSchoolWeekStartsOn()).toBe(1);
    store(LOCAL_KEYS.schoolWeekStartsOn, '0');
    expect(getSchoolWeekStartsOn()).toBe(0);
    expect(getShowConfidenceIndicator()).toBe(true);
    store(LOCAL_KEYS.showConfidenceIndicator, 'false');
    expect(getShowConfidenceIndicator()).toBe(false);
  });

  it('removes an emptied meeting context and consumes the sign-in language pick once', () => {
    setMeetingContext('m-1', 'Budget review');
    expect(getMeetingContext('m-1')).toBe('Budget review');
    setMeetingContext('m-1', '');
    expect(readLocal('meeting_context_m-1')).toBeNull();
    setAuthModalLanguagePick('fr');
    expect(takeAuthModalLanguagePick()).toBe('fr');
    expect(takeAuthModalLanguagePick()).toBeNull();
  });

  it('yields defaults when local storage is unavailable and ignores failed writes', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(getSchoolDefaultReminderMinutes()).toBe(10);
    expect(getShowConfidenceIndicator()).toBe(true);
    expect(() => setAppMode('school')).not.toThrow();
  });
});
