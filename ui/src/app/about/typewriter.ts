// The About dialog's typed taglines: typed one character every 60 ms, held
// complete for 2500 ms, erased one character every 30 ms, then the next.
import { useEffect, useState, type RefCallback } from 'react';

export const TYPE_MS = 60;
export const HOLD_MS = 2500;
export const ERASE_MS = 30;

export interface TypewriterFrame {
  line: number;
  shown: number;
  phase: 'typing' | 'erasing';
}

export const FIRST_FRAME: TypewriterFrame = { line: 0, shown: 0, phase: 'typing' };

/** The frame after `frame`, and how long `frame` stays before it. */
export function nextFrame(frame: TypewriterFrame, lines: readonly string[]): { next: TypewriterFrame; delay: number } {
  const length = Array.from(lines[frame.line]).length;
  if (frame.phase === 'typing') {
    if (frame.shown < length) return { next: { ...frame, shown: frame.shown + 1 }, delay: TYPE_MS };
    return { next: { ...frame, phase: 'erasing' }, delay: HOLD_MS };
  }
  if (frame.shown > 0) return { next: { ...frame, shown: frame.shown - 1 }, delay: ERASE_MS };
  return { next: { line: (frame.line + 1) % lines.length, shown: 0, phase: 'typing' }, delay: 0 };
}

/**
 * Types `lines` into the element the returned ref is attached to (an element
 * without React children). The text goes to the element directly: a React
 * render per character would add a scheduling round trip every 30-60 ms for
 * as long as the text is on screen. The timer chain restarts when the lines
 * change.
 */
export function useTypewriter(lines: readonly string[]): RefCallback<HTMLElement> {
  const [node, setNode] = useState<HTMLElement | null>(null);
  useEffect(() => {
    if (!node) return;
    let current = FIRST_FRAME;
    let timer: ReturnType<typeof setTimeout>;
    const show = (frame: TypewriterFrame) => {
      node.textContent = Array.from(lines[frame.line] ?? '').slice(0, frame.shown).join('');
    };
    const schedule = () => {
      const { next, delay } = nextFrame(current, lines);
      timer = setTimeout(() => {
        current = next;
        show(next);
        schedule();
      }, delay);
    };
    show(FIRST_FRAME);
    schedule();
    return () => clearTimeout(timer);
  }, [node, lines]);
  return setNode;
}
