import { describe, expect, it } from 'vitest';
import { normaliseAutoPause, withInactivityTimeout, withPausedTimeout } from './autoStop';

const base = normaliseAutoPause({ enabled: true, timeout_minutes: 5, paused_timeout_minutes: 30 });

describe('automatic stop settings', () => {
  it.each([
    [{ timeout_minutes: 0, paused_timeout_minutes: 0 }, 3, 30],
    [{}, 3, 30],
    [{ timeout_minutes: 150, paused_timeout_minutes: 2 }, 99, 99],
    [{ timeout_minutes: 40, paused_timeout_minutes: 10 }, 40, 40],
    [{ timeout_minutes: 1, paused_timeout_minutes: 1 }, 3, 4],
  ])('loads %j as %i / %i', (raw, timeout, paused) => {
    const settings = normaliseAutoPause(raw);
    expect([settings.timeout_minutes, settings.paused_timeout_minutes]).toEqual([timeout, paused]);
  });

  it.each([
    ['2', null],
    ['100', null],
    ['4.5', null],
    ['abc', null],
    ['', null],
    ['40', [40, 40]],
    ['10', [10, 30]],
  ])('inactivity timeout %j -> %j', (text, expected) => {
    const next = withInactivityTimeout(base, text);
    expect(next && [next.timeout_minutes, next.paused_timeout_minutes]).toEqual(expected);
  });

  it.each([
    ['4', null],
    ['5', 5],
    ['99', 99],
    ['100', null],
  ])('paused timeout %j with inactivity 5 -> %j', (text, expected) => {
    expect(withPausedTimeout(base, text)?.paused_timeout_minutes ?? null).toBe(expected);
  });
});
