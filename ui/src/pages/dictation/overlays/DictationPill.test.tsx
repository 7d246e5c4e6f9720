import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { installFakeCore } from '../../../test/fakeCore';
import { renderInEnglish } from '../../../test/withI18n';
import { DictationPill } from './DictationPill';
import { reduceSession, START_VIEW, type SessionEvent } from './sessionView';

describe('the session view', () => {
  const after = (...events: SessionEvent[]) => events.reduce(reduceSession, START_VIEW);

  it.each([
    ['a new session clears the last text', [{ type: 'partial', text: 'old words' }, { type: 'done', payload: { text: 'x', raw_fallback: false, injected: true } }, { type: 'state', state: 'listening' }], { phase: 'listening', partial: '', done: null }],
    ['partials follow', [{ type: 'state', state: 'listening' }, { type: 'partial', text: 'hello there' }], { partial: 'hello there' }],
    ['an error names its kind', [{ type: 'state', state: 'error', error_kind: 'offline' }], { phase: 'error', errorKind: 'offline' }],
    ['the state answer overwrites earlier events', [{ type: 'state', state: 'listening', enabled: true }, { type: 'answer', state: 'idle', enabled: false }], { phase: 'idle', enabled: false }],
    ['the answer keeps the partial text', [{ type: 'state', state: 'listening' }, { type: 'partial', text: 'so far' }, { type: 'answer', state: 'listening' }], { partial: 'so far' }],
    ['an unknown state keeps the phase', [{ type: 'state', state: 'correcting' }, { type: 'state', state: 'warming' }], { phase: 'correcting' }],
  ] as const)('%s', (_name, events, expected) => {
    expect(after(...(events as unknown as SessionEvent[]))).toMatchObject(expected);
  });
});

function show(state = { state: 'idle', enabled: true }) {
  const core = installFakeCore('dictation-pill');
  core.handle('dictation_get_state', () => state);
  for (const cmd of ['dictation_stop', 'dictation_cancel', 'dictation_start']) core.handle(cmd, () => null);
  core.handle('plugin:window|get_all_windows', () => ['main', 'dictation-pill']);
  for (const op of ['unminimize', 'show', 'set_focus']) core.handle(`plugin:window|${op}`, () => null);
  renderInEnglish(<DictationPill />);
  return core;
}

const pill = () => document.querySelector<HTMLElement>('[data-pill]');

describe('the pill', () => {
  it('renders nothing while idle, then follows the session', async () => {
    const core = show();
    await waitFor(() => expect(core.callsOf('dictation_get_state')).toHaveLength(1));
    expect(document.querySelector('[data-overlay]')!.childElementCount).toBe(0);
    act(() => core.emit('dictation-state', { state: 'listening', enabled: true }));
    expect(screen.getByText('Listening…')).toBeTruthy();
    const long = `${'word '.repeat(22)}the newest words`;
    act(() => core.emit('dictation-partial', { text: long }));
    expect(document.querySelector('[data-partial]')!.textContent).toBe(long);
    fireEvent.click(pill()!);
    expect(core.callsOf('dictation_stop')).toHaveLength(1);
    act(() => core.emit('dictation-state', { state: 'correcting' }));
    fireEvent.click(pill()!);
    expect(core.calls.filter((c) => c.cmd.startsWith('dictation_') && c.cmd !== 'dictation_get_state')).toHaveLength(1);
    act(() => core.emit('dictation-done', { text: 'Hi', raw_fallback: true, injected: true }));
    act(() => core.emit('dictation-state', { state: 'done' }));
    expect(screen.getByText('Inserted as spoken — couldn\'t polish')).toBeTruthy();
    fireEvent.click(pill()!);
    expect(core.callsOf('dictation_cancel')).toHaveLength(1);
  });

  it('retries an offline session without bringing the main window forward', async () => {
    const core = show({ state: 'error', error_kind: 'offline', enabled: true } as never);
    fireEvent.click(await screen.findByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(core.callsOf('dictation_start')).toHaveLength(1));
    expect(core.calls.map((c) => c.cmd).filter((c) => c !== 'dictation_get_state')).toEqual(['dictation_cancel', 'dictation_start']);
  });

  it('sends the microphone remedy to onboarding step 1 in the main window', async () => {
    const core = show({ state: 'error', error_kind: 'mic_permission', enabled: true } as never);
    const asked: unknown[] = [];
    core.onEvent('dictation-navigate', (payload) => asked.push(payload));
    expect(await screen.findByText('Microphone access needed')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Fix in Settings' }));
    await waitFor(() => expect(core.callsOf('dictation_cancel')).toHaveLength(1));
    expect(asked).toEqual([{ target: 'onboarding', step: 1 }]);
    expect(core.calls.map((c) => c.cmd).filter((c) => c.startsWith('plugin:window|'))).toEqual([
      'plugin:window|get_all_windows',
      'plugin:window|unminimize',
      'plugin:window|show',
      'plugin:window|set_focus',
    ]);
  });

  it('shows no card for an unknown error kind', async () => {
    const core = show({ state: 'error', error_kind: 'quota', enabled: true } as never);
    await waitFor(() => expect(core.callsOf('dictation_get_state')).toHaveLength(1));
    expect(document.querySelector('[data-overlay]')!.childElementCount).toBe(0);
  });
});
