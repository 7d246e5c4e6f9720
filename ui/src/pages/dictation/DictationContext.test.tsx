import { act, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import * as services from '../../app/services';
import { DictationProvider, useDictation } from './DictationContext';

function Probe() {
  const location = useLocation();
  const state = useDictation();
  return (
    <>
      <output data-testid="where">{location.pathname + location.search}</output>
      <output data-testid="step">{String(state.requestedOnboardingStep)}</output>
      <output data-testid="visible">{String(state.visible)}</output>
      <button type="button" onClick={() => void state.updateSettings({ language: 'fr' })}>
        french
      </button>
    </>
  );
}

function show() {
  const core = installFakeCore();
  core
    .handle('dictation_get_config', () => ({ enabled: true, available: true, settings: { language: 'en', mic_device: null }, onboarding_completed: false }))
    .handle('dictation_set_auth', () => null)
    .handle('dictation_set_settings', () => null);
  const view = render(
    <MemoryRouter initialEntries={['/']}>
      <DictationProvider>
        <Probe />
      </DictationProvider>
    </MemoryRouter>,
  );
  return { core, ...view };
}

describe('the dictation state', () => {
  it.each([
    [{ target: 'settings' }, '/settings?tab=dictation', 'null'],
    [{ target: 'onboarding', step: 2 }, '/settings?tab=dictation', '2'],
    [{ target: 'onboarding' }, '/settings?tab=dictation', '0'],
    [{ target: 'dictation' }, '/dictation', 'null'],
    [{ target: 'signin' }, '/', 'null'],
  ])('acts on the navigation request %o', async (request, where, step) => {
    const { core } = show();
    await waitFor(() => expect(screen.getByTestId('visible').textContent).toBe('true'));
    act(() => core.emit('dictation-navigate', request));
    expect(screen.getByTestId('where').textContent).toBe(where);
    expect(screen.getByTestId('step').textContent).toBe(step);
  });

  it('stores merged settings and tells every window', async () => {
    const { core } = show();
    const told: unknown[] = [];
    core.onEvent('dictation-settings-changed', (payload) => told.push(payload));
    await waitFor(() => expect(screen.getByTestId('visible').textContent).toBe('true'));
    act(() => screen.getByText('french').click());
    await waitFor(() => expect(told).toEqual([null]));
    expect(core.callsOf('dictation_set_settings')[0].args).toEqual({ settings: { language: 'fr', mic_device: null } });
  });

  it('hands null credentials when signed out and every renewed token when signed in', async () => {
    const credentials = vi.spyOn(services, 'useCloudCredentials');
    credentials.mockReturnValue(null);
    const { core, rerender } = show();
    await waitFor(() => expect(core.callsOf('dictation_set_auth')).toHaveLength(1));
    expect(core.callsOf('dictation_set_auth')[0].args).toEqual({ auth: null });
    const rerenderWith = (accessToken: string) => {
      credentials.mockReturnValue({ backendUrl: 'https://api.example.test', apiKey: 'pk', accessToken });
      rerender(
        <MemoryRouter initialEntries={['/']}>
          <DictationProvider>
            <Probe />
          </DictationProvider>
        </MemoryRouter>,
      );
    };
    rerenderWith('token-1');
    rerenderWith('token-2');
    await waitFor(() => expect(core.callsOf('dictation_set_auth')).toHaveLength(3));
    expect(core.callsOf('dictation_set_auth').map((c) => (c.args.auth as { jwt?: string } | null)?.jwt ?? null)).toEqual([null, 'token-1', 'token-2']);
    credentials.mockRestore();
  });
});
