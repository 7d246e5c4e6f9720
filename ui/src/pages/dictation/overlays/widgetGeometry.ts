// The floating widget's two shapes and the one queue its resizes go through,
// so that a grow and a shrink never interleave; the button stays where it is
// on the screen.
import { invoke } from '../../../lib/bridge';

export const COLLAPSED = { width: 48, height: 48 };
export const EXPANDED = { width: 264, height: 244 };
export const SHIFT_X = (EXPANDED.width - COLLAPSED.width) / 2;
export const SHIFT_Y = EXPANDED.height - COLLAPSED.height;
export const EXPAND_DELAY_MS = 220;
export const COLLAPSE_DELAY_MS = 160;
export const CLICK_SLOP_PX = 4;

export interface WidgetWindow {
  /** The outer position in logical units. */
  position(): Promise<{ x: number; y: number }>;
  setPosition(x: number, y: number): Promise<void>;
  setSize(width: number, height: number): Promise<void>;
}

/** The widget's own window through the window facility. */
export const ownWindow: WidgetWindow = {
  position: async () => {
    const [physical, scale] = await Promise.all([
      invoke<{ x: number; y: number }>('plugin:window|outer_position'),
      invoke<number>('plugin:window|scale_factor'),
    ]);
    const factor = scale || 1;
    return { x: physical.x / factor, y: physical.y / factor };
  },
  setPosition: async (x, y) => {
    await invoke('plugin:window|set_position', { x, y });
  },
  setSize: async (width, height) => {
    await invoke('plugin:window|set_size', { width, height });
  },
};

export function createResizeQueue(win: WidgetWindow) {
  let expanded = false;
  let tail: Promise<void> = Promise.resolve();
  const enqueue = (work: () => Promise<void>) => {
    tail = tail.then(work, work);
    return tail;
  };
  return {
    grow: () =>
      enqueue(async () => {
        if (expanded) return;
        try {
          const at = await win.position();
          await win.setPosition(at.x - SHIFT_X, at.y - SHIFT_Y);
          await win.setSize(EXPANDED.width, EXPANDED.height);
          expanded = true;
        } catch (error) {
          console.warn('[dictation-widget] grow failed:', error);
        }
      }),
    shrink: () =>
      enqueue(async () => {
        if (!expanded) return;
        try {
          const at = await win.position();
          await win.setSize(COLLAPSED.width, COLLAPSED.height);
          await win.setPosition(at.x + SHIFT_X, at.y + SHIFT_Y);
          expanded = false;
        } catch (error) {
          console.warn('[dictation-widget] shrink failed:', error);
        }
      }),
    /** Resolves once every resize asked so far is done. */
    settled: () => tail,
    isExpanded: () => expanded,
  };
}

/** A press that moved at most four pixels is a click. */
export const isClick = (from: { x: number; y: number }, to: { x: number; y: number }) => Math.hypot(to.x - from.x, to.y - from.y) <= CLICK_SLOP_PX;
