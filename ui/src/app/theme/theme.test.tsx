import { act, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { LOCAL_KEYS } from '../../lib/storage/localKeys';
import { ThemeProvider, useTheme, type ThemeState } from './ThemeProvider';
import { readStoredTheme, toggledTheme } from './theme';

/** A colour-scheme query whose answer the test changes. */
function fakeSystemScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: dark,
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  vi.stubGlobal('matchMedia', () => query);
  return {
    listeners,
    switchTo(next: boolean) {
      query.matches = next;
      listeners.forEach((fn) => fn());
    },
  };
}

function mountTheme(): { current: () => ThemeState } {
  let state: ThemeState | undefined;
  function Probe() {
    state = useTheme();
    return null;
  }
  render(
    <ThemeProvider>
      <Probe />
    </ThemeProvider>,
  );
  return { current: () => state! };
}

const isDark = () => document.documentElement.classList.contains('dark');

describe('theme', () => {
  it.each([
    [null, 'light'],
    ['blue', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
  ])('reads the stored value %o as %s', (stored, expected) => {
    if (stored !== null) window.localStorage.setItem(LOCAL_KEYS.theme, stored);
    expect(readStoredTheme()).toBe(expected);
  });

  it('treats a stored "blue" as light and overwrites it when the application mounts', () => {
    fakeSystemScheme(true);
    window.localStorage.setItem(LOCAL_KEYS.theme, 'blue');
    const theme = mountTheme();
    expect(theme.current().theme).toBe('light');
    expect(window.localStorage.getItem(LOCAL_KEYS.theme)).toBe('light');
    expect(isDark()).toBe(false);
  });

  it.each([
    ['dark', 'light'],
    ['light', 'dark'],
    ['system', 'dark'],
  ] as const)('toggles %s to %s', (from, to) => {
    expect(toggledTheme(from)).toBe(to);
  });

  it('follows the system while "system" is chosen, and stops when another theme is chosen', () => {
    const system = fakeSystemScheme(false);
    window.localStorage.setItem(LOCAL_KEYS.theme, 'system');
    const theme = mountTheme();
    expect(theme.current().resolvedTheme).toBe('light');
    act(() => system.switchTo(true));
    expect(theme.current().resolvedTheme).toBe('dark');
    expect(isDark()).toBe(true);

    act(() => theme.current().toggleTheme());
    expect(theme.current().theme).toBe('dark');
    act(() => theme.current().setTheme('light'));
    expect(system.listeners.size).toBe(0);
    act(() => system.switchTo(true));
    expect(isDark()).toBe(false);
    expect(window.localStorage.getItem(LOCAL_KEYS.theme)).toBe('light');
  });

  it('throws its message when used outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Orphan() {
      useTheme();
      return null;
    }
    expect(() => render(<Orphan />)).toThrow('useTheme must be used within ThemeProvider');
  });
});
