// The theme holder around the whole application: applies the `dark` class,
// stores every selection, and follows the system while "system" is chosen.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { createStateHolder } from '../stateHolder';
import {
  applyResolvedTheme,
  readStoredTheme,
  resolveTheme,
  storeTheme,
  systemColourScheme,
  toggledTheme,
  type ResolvedTheme,
  type Theme,
} from './theme';

export interface ThemeState {
  theme: Theme;
  resolvedTheme: ResolvedTheme;
  setTheme: (theme: Theme) => void;
  toggleTheme: () => void;
}

const holder = createStateHolder<ThemeState>('ThemeProvider', 'useTheme must be used within ThemeProvider');
export const useTheme = holder.use;

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [theme, setTheme] = useState<Theme>(readStoredTheme);
  const [resolvedTheme, setResolvedTheme] = useState<ResolvedTheme>(() =>
    resolveTheme(theme, systemColourScheme()?.matches ?? false),
  );

  useEffect(() => {
    const scheme = systemColourScheme();
    const apply = () => {
      const resolved = resolveTheme(theme, scheme?.matches ?? false);
      setResolvedTheme(resolved);
      applyResolvedTheme(resolved);
    };
    apply();
    storeTheme(theme);
    if (theme !== 'system' || !scheme) return;
    scheme.addEventListener('change', apply);
    return () => scheme.removeEventListener('change', apply);
  }, [theme]);

  const toggleTheme = useCallback(() => setTheme(toggledTheme(readStoredTheme())), []);
  const value = useMemo(
    () => ({ theme, resolvedTheme, setTheme, toggleTheme }),
    [theme, resolvedTheme, toggleTheme],
  );
  return <holder.Provider value={value}>{children}</holder.Provider>;
}
