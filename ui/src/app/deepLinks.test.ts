import { describe, expect, it, vi } from 'vitest';
import { englishT } from '../test/i18n';
import { handleDeepLink, type DeepLinkEffects } from './deepLinks';

function effects(track: DeepLinkEffects['track'] = () => Promise.resolve()) {
  const t = englishT();
  const shown: string[] = [];
  const tracked: [string, Record<string, string>][] = [];
  return {
    shown,
    tracked,
    effects: {
      translate: (key: string) => t(key),
      success: (message: string) => shown.push(message),
      track: (event: string, properties: Record<string, string>) => {
        tracked.push([event, properties]);
        return track(event, properties);
      },
    },
  };
}

describe('deep links', () => {
  it.each([
    ['velmaris://email-confirmed', ['Email confirmed successfully! You can now sign in.'], ['deep_link_email_confirmed']],
    ['velmaris://welcome-back', ['Welcome back!'], []],
    ['velmaris://password-reset-success', ['Password reset successfully!'], ['deep_link_password_reset']],
    ['velmaris://welcome-back/password-reset-success', ['Welcome back!'], []],
    ['velmaris://something-else', [], []],
  ])('handles %s', (link, toasts, extraEvents) => {
    const run = effects();
    handleDeepLink(link, run.effects);
    expect(run.shown).toEqual(toasts);
    expect(run.tracked.map(([event]) => event)).toEqual(['deep_link_opened', ...extraEvents]);
  });

  it('sends the opened link to analytics without its query or fragment', () => {
    const run = effects();
    handleDeepLink('velmaris://email-confirmed?code=123456#token', run.effects);
    expect(run.tracked[0]).toEqual(['deep_link_opened', { url: 'velmaris://email-confirmed' }]);
  });

  it('only logs a warning when analytics fails, and still shows the toast', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const run = effects(() => Promise.reject('Analytics not initialized'));
    handleDeepLink('velmaris://welcome-back', run.effects);
    expect(run.shown).toEqual(['Welcome back!']);
    await vi.waitFor(() =>
      expect(warn).toHaveBeenCalledWith('[App] Failed to track deep_link_opened:', 'Analytics not initialized'),
    );
  });
});
