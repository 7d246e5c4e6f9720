import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { createI18n } from '../../i18n/i18n';
import SettingsPage from './SettingsPage';
import { installSettingsCore, testAccount, type SettingsCore } from './settingsTestCore';
import type { SettingsAccount } from './settingsAccount';

// The signed-in account as the sign-in state gives it (by default nobody).
const account: { current: SettingsAccount } = { current: testAccount() };
vi.mock('./settingsAccount', async (original) => ({
  ...(await original<typeof import('./settingsAccount')>()),
  useSettingsAccount: () => account.current,
  useDictationVisible: () => false,
}));

const signInDeveloper = () => {
  account.current = testAccount({ user: { id: 'u1', email: 'dev@example.com', roleId: 2 }, isDeveloper: true });
};

function renderSettings(query: string, setup: SettingsCore = installSettingsCore()) {
  const i18n = createI18n('en');
  const view = render(
    <I18nextProvider i18n={i18n}>
      <MemoryRouter initialEntries={[`/settings${query}`]}>
        <SettingsPage />
      </MemoryRouter>
    </I18nextProvider>,
  );
  return { ...setup, i18n, view };
}

const selectedTab = () => screen.getByRole('tabpanel').getAttribute('data-settings-tab');

describe('settings frame', () => {
  it.each([
    ['?tab=prompts', false, 'general'],
    ['?tab=Dictation', true, 'general'],
    ['?tab=templates', false, 'templates'],
    ['?tab=summaryModels', true, 'summaryModels'],
  ])('%s (developer %s) shows %s', async (query, developer, tab) => {
    const setup = installSettingsCore({ template_list_all: () => [], api_get_model_config: () => null, api_get_api_key: () => '' });
    account.current = testAccount();
    if (developer) signInDeveloper();
    renderSettings(query, setup);
    await waitFor(() => {
      expect(screen.queryByRole('tab', { name: 'AI Assistant' }) !== null).toBe(developer);
      expect(selectedTab()).toBe(tab);
    });
  });
});

describe('general tab', () => {
  it('with unreadable notification settings shows the switch on and writes nothing', async () => {
    const setup = installSettingsCore({
      get_notification_settings: () => {
        throw new Error('unreadable');
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    renderSettings('', setup);
    const toggle = await screen.findByRole('switch', { name: 'Notifications' });
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    fireEvent.click(toggle);
    await act(async () => {});
    expect(setup.core.callsOf('set_notification_settings')).toEqual([]);
  });

  it('writes both recording flags and keeps the rest of the record', async () => {
    const setup = installSettingsCore();
    renderSettings('', setup);
    fireEvent.click(await screen.findByRole('switch', { name: 'Notifications' }));
    await waitFor(() => expect(setup.core.callsOf('set_notification_settings')).toHaveLength(1));
    expect(setup.core.callsOf('set_notification_settings')[0].args.settings).toMatchObject({
      notification_preferences: { show_recording_started: false, show_recording_stopped: false },
      action_items_snooze_minutes: 30,
    });
  });

  it.each([
    ['stored', () => null, 'Idioma'],
    ['refused', () => { throw new Error('disk full'); }, 'Language'],
  ])('a language change the core %s', async (_name, store, heading) => {
    const setup = installSettingsCore({ set_language_preference: store });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { i18n } = renderSettings('', setup);
    fireEvent.click(await screen.findByRole('button', { name: 'Change language' }));
    fireEvent.click(screen.getByRole('option', { name: 'Español' }));
    await waitFor(() => expect(setup.core.callsOf('set_language_preference')).toHaveLength(1));
    await waitFor(() => expect(screen.getByRole('heading', { name: heading })).toBeTruthy());
    expect(i18n.language).toBe(heading === 'Idioma' ? 'es' : 'en');
  });

  it('switching analytics off and keeping them leaves the switch on and analytics.json unchanged', async () => {
    const setup = installSettingsCore();
    renderSettings('', setup);
    const toggle = await screen.findByRole('switch', { name: 'Help Improve Velmaris' });
    fireEvent.click(toggle);
    const dialog = await screen.findByRole('dialog', { name: 'What We Collect' });
    expect(within(dialog).getByText(/"had_fatal_error": "false"/)).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Keep Analytics Enabled' }));
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    expect(setup.files.get('analytics.json')?.has('analyticsOptedIn')).toBe(false);

    fireEvent.click(toggle);
    fireEvent.click(await screen.findByRole('button', { name: 'Confirm: Disable Analytics' }));
    await waitFor(() => expect(setup.files.get('analytics.json')?.get('analyticsOptedIn')).toBe(false));
    expect(toggle.getAttribute('aria-checked')).toBe('false');
  });
});
