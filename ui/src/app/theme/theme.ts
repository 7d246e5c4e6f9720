// The theme choice and how it resolves to light or dark.
import { LOCAL_KEYS } from '../../lib/storage/localKeys';
import { readLocal, writeLocal } from '../../lib/storage/localStorage';

export type Theme = 'light' | 'dark' | 'system';
export type ResolvedTheme = 'light' | 'dark';

const THEMES: readonly string[] = ['light', 'dark', 'system'];

/** The stored choice; missing or unknown values are "light". */
export function readStoredTheme(): Theme {
  const stored = readLocal(LOCAL_KEYS.theme);
  return stored !== null && THEMES.includes(stored) ? (stored as Theme) : 'light';
}

export const storeTheme = (theme: Theme) => writeLocal(LOCAL_KEYS.theme, theme);

export function resolveTheme(theme: Theme, systemPrefersDark: boolean): ResolvedTheme {
  if (theme === 'system') return systemPrefersDark ? 'dark' : 'light';
  return theme;
}

/** "dark" becomes "light"; "light" and "system" become "dark". */
export const toggledTheme = (stored: Theme): Theme => (stored === 'dark' ? 'light' : 'dark');

export const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';

export function systemColourScheme(): MediaQueryList | null {
  return typeof window.matchMedia === 'function' ? window.matchMedia(DARK_SCHEME_QUERY) : null;
}

export function applyResolvedTheme(resolved: ResolvedTheme): void {
  document.documentElement.classList.toggle('dark', resolved === 'dark');
}
