import { act, fireEvent } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../../test/fakeCore';
import { renderInEnglish } from '../../../test/withI18n';
import { DictationWidget } from './DictationWidget';
import { createResizeQueue, isClick, type WidgetWindow } from './widgetGeometry';

function fakeWindow(failOn?: 'position') {
  const calls: string[] = [];
  let at = { x: 500, y: 800 };
  const win: WidgetWindow = {
    position: async () => {
      if (failOn === 'position') throw new Error('gone');
      return at;
    },
    setPosition: async (x, y) => {
      calls.push(`move ${x},${y}`);
      at = { x, y };
    },
    setSize: async (w, h) => {
      calls.push(`size ${w}x${h}`);
    },
  };
  return { win, calls };
}

describe('the widget window', () => {
  it('grows up and left around the button and shrinks back, one resize at a time', async () => {
    const { win, calls } = fakeWindow();
    const queue = createResizeQueue(win);
    void queue.grow();
    void queue.grow();
    void queue.shrink();
    await queue.settled();
    void queue.shrink();
    await queue.settled();
    expect(calls).toEqual(['move 392,604', 'size 264x244', 'size 48x48', 'move 500,800']);
  });

  it('keeps its recorded size when a resize fails', async () => {
    const { win, calls } = fakeWindow('position');
    const queue = createResizeQueue(win);
    await queue.grow();
    expect(queue.isExpanded()).toBe(false);
    expect(calls).toEqual([]);
  });

  it.each([
    [{ x: 3, y: 0 }, true],
    [{ x: 0, y: 4 }, true],
    [{ x: 3, y: 3 }, false], // 4.24 pixels on a slant
    [{ x: 5, y: 0 }, false],
  ])('a press that moved %o is a click: %s', (to, click) => {
    expect(isClick({ x: 0, y: 0 }, to)).toBe(click);
  });
});

function show() {
  const core = installFakeCore('dictation-widget');
  core
    .handle('dictation_get_state', () => ({ state: 'idle', enabled: true }))
    .handle('dictation_get_config', () => ({ enabled: true, available: true, settings: { language: 'de', mic_device: 'USB Headset' }, onboarding_completed: true }))
    .handle('get_audio_devices', () => [
      { name: 'Built-in Mic', device_type: 'Input' },
      { name: 'Speakers', device_type: 'Output' },
    ])
    .handle('dictation_toggle', () => null)
    .handle('plugin:window|start_dragging', () => null);
  const { win } = fakeWindow();
  renderInEnglish(<DictationWidget win={win} />);
  return core;
}

const button = () => document.querySelector('[data-widget-button]') as HTMLElement;
const panel = () => document.querySelector('[data-widget-panel]');

afterEach(() => vi.useRealTimers());

describe('the widget', () => {
  it('opens only after the pointer rests 220 ms and stays open when it comes back within 160 ms', async () => {
    vi.useFakeTimers();
    show();
    fireEvent.mouseEnter(button());
    await act(async () => vi.advanceTimersByTimeAsync(200));
    fireEvent.mouseLeave(document.querySelector('[data-overlay]')!);
    await act(async () => vi.advanceTimersByTimeAsync(300));
    expect(panel()).toBeNull();
    fireEvent.mouseEnter(button());
    await act(async () => vi.advanceTimersByTimeAsync(220));
    expect(panel()).not.toBeNull();
    fireEvent.mouseLeave(document.querySelector('[data-overlay]')!);
    await act(async () => vi.advanceTimersByTimeAsync(100));
    fireEvent.mouseEnter(panel()!);
    await act(async () => vi.advanceTimersByTimeAsync(300));
    expect(panel()).not.toBeNull();
    // The stored microphone is listed by its name even when it is not connected.
    const options = [...panel()!.querySelectorAll('option')].map((o) => o.textContent);
    expect(options.slice(0, 3)).toEqual(['System default microphone', 'Built-in Mic', 'USB Headset']);
  });

  it('toggles on a click and only drags on a longer move', async () => {
    const core = show();
    fireEvent.mouseDown(button(), { screenX: 10, screenY: 10 });
    fireEvent.mouseUp(button(), { screenX: 13, screenY: 10 });
    await vi.waitFor(() => expect(core.callsOf('dictation_toggle')).toHaveLength(1));
    fireEvent.mouseDown(button(), { screenX: 10, screenY: 10 });
    fireEvent.mouseMove(button(), { screenX: 16, screenY: 10 });
    fireEvent.mouseUp(button(), { screenX: 16, screenY: 10 });
    await vi.waitFor(() => expect(core.callsOf('plugin:window|start_dragging')).toHaveLength(1));
    expect(core.callsOf('dictation_toggle')).toHaveLength(1);
  });

  it('closes the panel at once when a session starts', async () => {
    vi.useFakeTimers();
    const core = show();
    fireEvent.mouseEnter(button());
    await act(async () => vi.advanceTimersByTimeAsync(220));
    expect(panel()).not.toBeNull();
    act(() => core.emit('dictation-state', { state: 'listening' }));
    expect(panel()).toBeNull();
  });
});
