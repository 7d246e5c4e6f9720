import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { renderInEnglish } from '../../../test/withI18n';
import { installSettingsCore, testAccount } from '../settingsTestCore';
import type { DictationSettings, DictationState } from '../settingsAccount';
import { DictationTab } from './DictationTab';
import { withExclusion } from './ExclusionEditor';
import { fakeDictationService } from './fakeDictationService';

const state: { current: DictationState } = { current: null as unknown as DictationState };
vi.mock('../settingsAccount', async (original) => ({
  ...(await original<typeof import('../settingsAccount')>()),
  useDictationState: () => state.current,
}));

const account = testAccount({ user: { id: 'u1', email: 'me@example.com' } });

function setup(onboarding_completed: boolean, requestedOnboardingStep: number | null = null) {
  const fake = installSettingsCore({
    get_audio_devices: () => [{ name: 'Desk Mic', device_type: 'Input' }],
    dictation_check_accessibility_permission: () => true,
    dictation_start: () => null,
  });
  const settings: DictationSettings = {
    hotkey: 'Ctrl+Alt+D',
    mode: 'toggle',
    language: 'en',
    mic_device: 'Old USB Mic',
    screen_context_enabled: true,
    screen_context_exclusions: ['1Password'],
  };
  const updateSettings = vi.fn(async () => {});
  const order: string[] = [];
  state.current = {
    config: { enabled: false, available: true, onboarding_completed, settings },
    loading: false,
    updateSettings,
    setEnabled: vi.fn(async () => void order.push('setEnabled')),
    completeOnboarding: vi.fn(async () => void order.push('completeOnboarding')),
    requestedOnboardingStep,
    clearRequestedOnboardingStep: vi.fn(),
  };
  fake.core.handle('dictation_start', () => void order.push('dictation_start'));
  renderInEnglish(
    <MemoryRouter>
      <DictationTab account={account} service={fakeDictationService()} />
    </MemoryRouter>,
  );
  return Object.assign(updateSettings, { order, core: fake.core });
}

describe('dictation tab', () => {
  it('keeps the switch off-limits until onboarding is done and lists a stored microphone first', async () => {
    setup(false);
    expect((screen.getByRole('switch', { name: 'Enable dictation' }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() =>
      expect([...screen.getByLabelText('Microphone').querySelectorAll('option')].map((o) => o.textContent)).toEqual([
        'System default microphone',
        'Old USB Mic',
        'Desk Mic',
      ]),
    );
  });

  it('stores a captured hotkey and a new excluded app', async () => {
    const update = setup(true);
    fireEvent.click(screen.getByRole('button', { name: '⌃⌥ D' }));
    fireEvent.keyDown(window, { code: 'KeyK', altKey: true, shiftKey: true });
    expect(update).toHaveBeenCalledWith({ hotkey: 'Alt+Shift+K' });
    const field = screen.getByLabelText('Add an app…');
    fireEvent.change(field, { target: { value: ' Slack ' } });
    fireEvent.click(within(field.parentElement as HTMLElement).getByRole('button', { name: 'Create' }));
    expect(update).toHaveBeenCalledWith({ screen_context_exclusions: ['1Password', 'Slack'] });
  });

  it.each([
    [['1Password'], '1password', ['1Password']],
    [['1Password'], '  ', ['1Password']],
    [[], 'Keychain Access', ['Keychain Access']],
  ])('adding %j to %j gives %j', (list, name, result) => {
    expect(withExclusion(list, name)).toEqual(result);
  });

  it('walks the onboarding: the microphone and the permission gate their steps, finishing starts a dictation', async () => {
    const stop = vi.fn();
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true,
      value: { getUserMedia: vi.fn(async () => ({ getTracks: () => [{ stop }] })) },
    });
    const { order } = setup(false);
    const next = () => screen.getByRole('button', { name: /^(Set up dictation|Next|Finish & try it)$/ });
    fireEvent.click(next());
    expect((next() as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Allow microphone' }));
    expect(await screen.findByText('Microphone access granted')).toBeTruthy();
    expect(stop).toHaveBeenCalled();
    fireEvent.click(next());
    expect(await screen.findByText('Accessibility permission granted')).toBeTruthy();
    fireEvent.click(next());
    fireEvent.click(screen.getByRole('button', { name: 'Skip for now' }));
    expect(screen.getByText('Pick your hotkey')).toBeTruthy();
    fireEvent.click(next());
    expect(screen.getByText(/Press ⌃⌥ D and read the sentence below aloud/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Finish & try it' }));
    await waitFor(() => expect(order).toEqual(['setEnabled', 'completeOnboarding', 'dictation_start']));
  });

  it('an overlay request opens the wizard at its step even after onboarding, and leaving forgets it', async () => {
    setup(true, 2);
    expect(document.querySelector('[data-onboarding-step]')?.getAttribute('data-onboarding-step')).toBe('2');
    const clear = state.current.clearRequestedOnboardingStep;
    cleanup();
    expect(clear).toHaveBeenCalled();
  });
});
