import { act, render, screen, waitFor } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { Toaster } from 'sonner';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import { englishI18n } from '../../test/i18n';
import { getSchoolOnboardingState } from '../../lib/storage/localKeys';
import { schedulePushSchool } from '../../lib/cloud/schoolSync';
import { ALARM_TICK_MS, CLASS_STARTING_EVENT, schoolClock, SchoolModeProvider, useSchoolMode } from './SchoolModeContext';

vi.mock('../../lib/cloud/schoolSync', async (original) => ({ ...(await original()), schedulePushSchool: vi.fn() }));

const CHEM = {
  id: 'chem',
  folder_id: 'f1',
  name: 'Chemistry',
  location: 'Lab 2',
  color: 'green',
  starts_on: '2026-01-05',
  ends_on: '2026-05-01',
  weekly_slots: JSON.stringify([{ weekday: 1, start: '10:00', end: '10:50' }]),
  reminder_minutes_before: 15,
};

function Probe() {
  const state = useSchoolMode();
  return (
    <>
      <output data-testid="next">{state.nextOccurrence?.className ?? ''}</output>
      <output data-testid="wizard">{String(state.showOnboarding)}</output>
      <button type="button" onClick={() => state.setEnabled(!state.enabled)}>
        toggle
      </button>
      <button type="button" onClick={state.skipOnboarding}>
        skip
      </button>
      <button
        type="button"
        onClick={() =>
          void state
            .cancelOccurrence('chem', '2026-03-02', 0, null)
            .then(() => state.removeException('x1'))
            .then(() => state.deleteClass('chem', { deleteFolder: false }))
        }
      >
        change
      </button>
    </>
  );
}

function show(fired: Set<string> = new Set()) {
  const core = installFakeCore();
  core
    .handle('api_school_list_classes', () => [CHEM])
    .handle('api_school_list_exceptions', () => [])
    .handle('request_notification_permission', () => true)
    .handle('set_notification_consent', () => null)
    .handle('api_school_cancel_occurrence', () => ({ id: 'x1', class_id: 'chem', original_date: '2026-03-02', slot_index: 0, kind: 'cancel' }))
    .handle('api_school_remove_exception', () => true)
    .handle('api_school_delete_class', () => ({}))
    .handle('api_school_has_alarm_fired', ({ classId, occurrenceDate, alarmKind }) => fired.has(`${classId}#${occurrenceDate}#${alarmKind}`))
    .handle('api_school_record_alarm_fired', ({ classId, occurrenceDate, alarmKind }) => {
      fired.add(`${classId}#${occurrenceDate}#${alarmKind}`);
      return {};
    });
  render(
    <I18nextProvider i18n={englishI18n()}>
      <SchoolModeProvider>
        <Probe />
      </SchoolModeProvider>
      <Toaster />
    </I18nextProvider>,
  );
  return { core, fired };
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the school-mode state', () => {
  it('fires the 15-minute reminder once, then the start alarm with its event', async () => {
    localStorage.setItem('velmaris.appMode', 'school');
    let now = new Date(2026, 2, 2, 9, 45, 10); // a Monday
    vi.spyOn(schoolClock, 'now').mockImplementation(() => now);
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const starting: unknown[] = [];
    window.addEventListener(CLASS_STARTING_EVENT, (e) => starting.push((e as CustomEvent).detail));
    const { core, fired } = show();
    await waitFor(() => expect(screen.getByTestId('next').textContent).toBe('Chemistry'));
    expect(await screen.findByText('Chemistry starts in 15 min · Lab 2')).toBeTruthy();
    await act(async () => {
      now = new Date(2026, 2, 2, 9, 45, 40);
      await vi.advanceTimersByTimeAsync(ALARM_TICK_MS);
    });
    expect(core.callsOf('api_school_record_alarm_fired')).toHaveLength(1);
    await act(async () => {
      now = new Date(2026, 2, 2, 10, 2, 0);
      await vi.advanceTimersByTimeAsync(ALARM_TICK_MS);
    });
    await waitFor(() => expect(fired).toEqual(new Set(['chem#2026-03-02#reminder', 'chem#2026-03-02#start'])));
    expect(starting).toHaveLength(1);
    expect(starting[0]).toMatchObject({ classId: 'chem', date: '2026-03-02', start: '10:00' });
  });

  it('does not fire an alarm the log already holds, after a restart the same day', async () => {
    localStorage.setItem('velmaris.appMode', 'school');
    vi.spyOn(schoolClock, 'now').mockReturnValue(new Date(2026, 2, 2, 9, 45, 30));
    const { core } = show(new Set(['chem#2026-03-02#reminder']));
    await waitFor(() => expect(core.callsOf('api_school_has_alarm_fired')).toHaveLength(1));
    expect(core.callsOf('api_school_record_alarm_fired')).toHaveLength(0);
  });

  it('opens the wizard on the first activation only', async () => {
    vi.spyOn(schoolClock, 'now').mockReturnValue(new Date(2026, 2, 2, 8, 0));
    show();
    expect(screen.getByTestId('wizard').textContent).toBe('false');
    act(() => screen.getByText('toggle').click());
    await waitFor(() => expect(screen.getByTestId('wizard').textContent).toBe('true'));
    act(() => screen.getByText('skip').click());
    act(() => screen.getByText('toggle').click());
    act(() => screen.getByText('toggle').click());
    await waitFor(() => expect(screen.getByTestId('wizard').textContent).toBe('false'));
    expect(getSchoolOnboardingState()).toBe('skipped');
  });

  it('asks for a school push after each change', async () => {
    localStorage.setItem('velmaris.appMode', 'school');
    vi.spyOn(schoolClock, 'now').mockReturnValue(new Date(2026, 2, 2, 8, 0));
    const { core } = show();
    await waitFor(() => expect(screen.getByTestId('next').textContent).toBe('Chemistry'));
    vi.mocked(schedulePushSchool).mockClear();
    act(() => screen.getByText('change').click());
    await waitFor(() => expect(core.callsOf('api_school_delete_class')).toHaveLength(1));
    await waitFor(() => expect(schedulePushSchool).toHaveBeenCalledTimes(3));
  });
});
