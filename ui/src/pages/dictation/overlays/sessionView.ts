// The dictation session as an overlay shows it, fed by the native events and
// one `dictation_get_state` answer, which overwrites what came before it.
import { useEffect, useReducer } from 'react';
import { emit, invoke, listen } from '../../../lib/bridge';

export type Phase = 'idle' | 'listening' | 'correcting' | 'done' | 'error';
export type ErrorKind = 'mic_permission' | 'accessibility' | 'offline' | 'signed_out';

export interface DonePayload {
  text: string;
  raw_fallback: boolean;
  injected: boolean;
}

export interface SessionView {
  phase: Phase;
  errorKind: string | null;
  partial: string;
  done: DonePayload | null;
  enabled: boolean;
}

export const START_VIEW: SessionView = { phase: 'idle', errorKind: null, partial: '', done: null, enabled: false };

export type SessionEvent =
  | { type: 'state'; state: string; error_kind?: string | null; enabled?: boolean }
  | { type: 'partial'; text: string }
  | { type: 'done'; payload: DonePayload }
  | { type: 'error'; kind: string }
  | { type: 'answer'; state: string; error_kind?: string | null; enabled?: boolean };

const PHASES: readonly string[] = ['idle', 'listening', 'correcting', 'done', 'error'];
const phaseOf = (state: string, current: Phase): Phase => (PHASES.includes(state) ? (state as Phase) : current);

export function reduceSession(view: SessionView, event: SessionEvent): SessionView {
  switch (event.type) {
    case 'state':
    case 'answer': {
      const phase = phaseOf(event.state, view.phase);
      const fresh = event.type === 'state' && phase === 'listening';
      return {
        ...view,
        phase,
        errorKind: event.error_kind ?? null,
        enabled: event.enabled ?? view.enabled,
        partial: fresh ? '' : view.partial,
        done: fresh ? null : view.done,
      };
    }
    case 'partial':
      return { ...view, partial: event.text };
    case 'done':
      return { ...view, done: event.payload };
    case 'error':
      return { ...view, errorKind: event.kind };
  }
}

export function useSessionView(): SessionView {
  const [view, dispatch] = useReducer(reduceSession, START_VIEW);
  useEffect(() => {
    let live = true;
    const subscriptions = [
      listen<{ state: string; error_kind?: string | null; enabled?: boolean }>('dictation-state', ({ payload }) => dispatch({ type: 'state', ...payload })),
      listen<{ text: string }>('dictation-partial', ({ payload }) => dispatch({ type: 'partial', text: payload?.text ?? '' })),
      listen<DonePayload>('dictation-done', ({ payload }) => dispatch({ type: 'done', payload })),
      listen<{ kind: string }>('dictation-error', ({ payload }) => dispatch({ type: 'error', kind: payload?.kind })),
    ];
    void Promise.allSettled(subscriptions).then(async () => {
      try {
        const answer = await invoke<{ state: string; error_kind?: string | null; enabled?: boolean }>('dictation_get_state');
        if (live && answer) dispatch({ type: 'answer', ...answer });
      } catch {
        // The view keeps its start values.
      }
    });
    return () => {
      live = false;
      for (const pending of subscriptions) void pending.then((unlisten) => unlisten()).catch(() => {});
    };
  }, []);
  return view;
}

export type NavigateTarget = { target: 'settings' | 'dictation' | 'signin' } | { target: 'onboarding'; step: number };

/** Asks the main window to go somewhere; overlays never navigate themselves. */
export const requestNavigation = (request: NavigateTarget) => emit('dictation-navigate', request).catch(() => {});

/** Un-minimise, show and focus the main window, each failure ignored. */
export async function bringMainForward(): Promise<void> {
  try {
    const windows = await invoke<unknown[]>('plugin:window|get_all_windows');
    const labels = (windows ?? []).map((w) => (typeof w === 'string' ? w : (w as { label?: string })?.label));
    if (!labels.includes('main')) return;
  } catch (error) {
    console.warn('[dictation] could not focus main window:', error);
    return;
  }
  for (const op of ['unminimize', 'show', 'set_focus'])
    await invoke(`plugin:window|${op}`, { label: 'main' }).catch(() => {});
}

export const swallow = (pending: Promise<unknown>) => pending.catch(() => {});
