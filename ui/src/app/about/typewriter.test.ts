import { act, render } from '@testing-library/react';
import { createElement } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ERASE_MS, FIRST_FRAME, HOLD_MS, nextFrame, TYPE_MS, useTypewriter, type TypewriterFrame } from './typewriter';

/** Plays the frames and records (time, shown text) at each change. */
function play(lines: string[], untilMs: number): [number, string][] {
  const seen: [number, string][] = [];
  let frame: TypewriterFrame = FIRST_FRAME;
  let now = 0;
  while (now <= untilMs) {
    const { next, delay } = nextFrame(frame, lines);
    now += delay;
    frame = next;
    seen.push([now, `${frame.line}:${lines[frame.line].slice(0, frame.shown)}`]);
  }
  return seen;
}

describe('typed taglines', () => {
  it('types every 60 ms, holds 2500 ms, erases every 30 ms, then types the next line, wrapping round', () => {
    const seen = play(['Hi', 'Yo'], 10000);
    const typedAt = 2 * TYPE_MS;
    const erasedAt = typedAt + HOLD_MS + 2 * ERASE_MS;
    expect(seen.slice(0, 6)).toEqual([
      [TYPE_MS, '0:H'],
      [typedAt, '0:Hi'],
      [typedAt + HOLD_MS, '0:Hi'],
      [typedAt + HOLD_MS + ERASE_MS, '0:H'],
      [erasedAt, '0:'],
      [erasedAt, '1:'],
    ]);
    expect(seen[6]).toEqual([erasedAt + TYPE_MS, '1:Y']);
    const secondRoundStart = 2 * erasedAt;
    expect(seen).toContainEqual([secondRoundStart + TYPE_MS, '0:H']);
  });
});

describe('the typed element', () => {
  afterEach(() => vi.useRealTimers());

  it('types without rendering its component again, and leaves no timer once unmounted', () => {
    vi.useFakeTimers();
    let renders = 0;
    const lines = ['Hi', 'Yo'];
    function Typed() {
      renders += 1;
      return createElement('p', { ref: useTypewriter(lines), 'data-typed': '' });
    }
    const { container, unmount } = render(createElement(Typed));
    const text = () => container.querySelector('[data-typed]')!.textContent;
    const mounted = renders;
    act(() => vi.advanceTimersByTime(2 * TYPE_MS));
    expect(text()).toBe('Hi');
    act(() => vi.advanceTimersByTime(HOLD_MS + ERASE_MS));
    expect(text()).toBe('H');
    act(() => vi.advanceTimersByTime(ERASE_MS + TYPE_MS + 1));
    expect(text()).toBe('Y');
    expect(renders).toBe(mounted);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
