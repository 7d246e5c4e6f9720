import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { describe, expect, it } from 'vitest';
import { installFakeCore } from '../../../test/fakeCore';
import { renderInEnglish } from '../../../test/withI18n';
import { getActiveTerm, getSchoolOnboardingState } from '../../../lib/storage/localKeys';
import { SchoolModeProvider, useSchoolMode } from '../SchoolModeContext';
import { SchoolOnboardingDialog } from './SchoolOnboardingDialog';

function Where() {
  const location = useLocation();
  return <output data-testid="where">{`${location.pathname} ${JSON.stringify(location.state)}`}</output>;
}

function TurnOn() {
  const { setEnabled } = useSchoolMode();
  return (
    <button type="button" onClick={() => setEnabled(true)}>
      on
    </button>
  );
}

function show() {
  const core = installFakeCore();
  core
    .handle('api_school_list_classes', () => [])
    .handle('request_notification_permission', () => true)
    .handle('set_notification_consent', () => null)
    .handle('get_education_levels', () => 'graduate')
    .handle('set_education_levels', () => null)
    .handle('get_country', () => 'DE')
    .handle('set_country', () => null)
    .handle('api_school_list_schools', () => [{ id: 's1', name: 'TU Berlin', country: 'DE' }])
    .handle('api_school_create_or_find_term', ({ payload }) => ({ id: 't1', ...(payload as object), ends_on: (payload as { endsOn: string }).endsOn }));
  renderInEnglish(
    <MemoryRouter initialEntries={['/']}>
      <SchoolModeProvider>
        <TurnOn />
        <SchoolOnboardingDialog />
        <Routes>
          <Route path="*" element={<Where />} />
        </Routes>
      </SchoolModeProvider>
    </MemoryRouter>,
  );
  return core;
}

// Steps wait for the page longer than the default second when the whole suite runs at once.
const SLOW = { timeout: 4000 };

describe('the school set-up wizard', () => {
  it('walks from the first activation to a new class with school, country and term', async () => {
    const core = show();
    act(() => screen.getByText('on').click());
    fireEvent.click(await screen.findByRole('button', { name: 'Get started' }, SLOW));
    expect(screen.getByRole('button', { name: 'Graduate / professional' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'High school' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    await waitFor(() => expect(core.callsOf('set_education_levels')[0]?.args).toEqual({ levels: 'high_school,graduate' }));
    fireEvent.change(await screen.findByPlaceholderText('Search for your school', {}, SLOW), { target: { value: 'TU' } });
    fireEvent.click(await screen.findByRole('option', { name: 'TU Berlin' }, SLOW));
    expect(await screen.findByText('TU Berlin · Germany ready', {}, SLOW)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    await waitFor(() => expect(core.callsOf('set_country')[0]?.args).toEqual({ country: 'DE' }));
    fireEvent.change(await screen.findByPlaceholderText('e.g. Spring 2026, Trimester 2, Q3', {}, SLOW), { target: { value: ' Spring 2026 ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Quarter' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    await waitFor(() => expect(core.callsOf('api_school_create_or_find_term')).toHaveLength(1));
    const payload = core.callsOf('api_school_create_or_find_term')[0].args.payload as { label: string; kind: string; startsOn: string; endsOn: string };
    expect(payload).toMatchObject({ schoolId: 's1', label: 'Spring 2026', kind: 'quarter' });
    expect((Date.parse(payload.endsOn) - Date.parse(payload.startsOn)) / 86_400_000).toBe(70);
    fireEvent.click(await screen.findByRole('button', { name: 'Add manually' }, SLOW));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/school-mode {"openManual":true}'));
    expect(getSchoolOnboardingState()).toBe('completed');
    expect(getActiveTerm()).toMatchObject({ id: 't1', label: 'Spring 2026', kind: 'quarter' });
  }, 20_000);

  it('skips when closed', async () => {
    show();
    act(() => screen.getByText('on').click());
    await screen.findByRole('button', { name: 'Get started' }, SLOW);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    await waitFor(() => expect(getSchoolOnboardingState()).toBe('skipped'));
  });
});
