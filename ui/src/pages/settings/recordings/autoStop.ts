// The automatic-stop settings and the ranges the tab keeps them in.
export interface AutoPauseSettings {
  enabled: boolean;
  timeout_minutes: number;
  paused_timeout_minutes: number;
  use_app_heuristic: boolean;
}

export const TIMEOUT_RANGE = { min: 3, max: 99, fallback: 3 } as const;
export const PAUSED_RANGE = { min: 4, max: 99, fallback: 30 } as const;

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

/** Loaded values in range; absent or zero take the defaults; paused never below the inactivity timeout. */
export function normaliseAutoPause(raw: Partial<AutoPauseSettings> | null | undefined): AutoPauseSettings {
  const timeout = clamp(Math.round(raw?.timeout_minutes || TIMEOUT_RANGE.fallback), TIMEOUT_RANGE.min, TIMEOUT_RANGE.max);
  const paused = clamp(Math.round(raw?.paused_timeout_minutes || PAUSED_RANGE.fallback), PAUSED_RANGE.min, PAUSED_RANGE.max);
  return {
    enabled: raw?.enabled ?? false,
    timeout_minutes: timeout,
    paused_timeout_minutes: Math.max(paused, timeout),
    use_app_heuristic: raw?.use_app_heuristic ?? false,
  };
}

function wholeNumber(text: string): number | null {
  return /^\s*\d+\s*$/.test(text) ? Number(text) : null;
}

/** The settings after typing an inactivity timeout, or null when the entry is ignored. */
export function withInactivityTimeout(current: AutoPauseSettings, text: string): AutoPauseSettings | null {
  const value = wholeNumber(text);
  if (value === null || value < TIMEOUT_RANGE.min || value > TIMEOUT_RANGE.max) return null;
  return {
    ...current,
    timeout_minutes: value,
    paused_timeout_minutes: Math.max(PAUSED_RANGE.min, current.paused_timeout_minutes, value),
  };
}

/** The settings after typing a paused timeout, or null when the entry is ignored. */
export function withPausedTimeout(current: AutoPauseSettings, text: string): AutoPauseSettings | null {
  const value = wholeNumber(text);
  const min = Math.max(PAUSED_RANGE.min, current.timeout_minutes);
  if (value === null || value < min || value > PAUSED_RANGE.max) return null;
  return { ...current, paused_timeout_minutes: value };
}
