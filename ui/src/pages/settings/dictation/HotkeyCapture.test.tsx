import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { renderInEnglish } from '../../../test/withI18n';
import { HotkeyCapture } from './HotkeyCapture';

describe('hotkey capture button', () => {
  it.each([
    [{ code: 'KeyA', shiftKey: true }, 'Shift+A'],
    [{ code: 'F9' }, 'F9'],
  ])('stores %o as %s and ends capture', (press, accelerator) => {
    const onChange = vi.fn();
    renderInEnglish(<HotkeyCapture hotkey="Ctrl+Alt+D" onChange={onChange} />);
    fireEvent.click(screen.getByRole('button'));
    expect(screen.getByRole('button').textContent).toBe('Press keys…');
    fireEvent.keyDown(window, { code: 'KeyA' });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.keyDown(window, press);
    expect(onChange).toHaveBeenCalledWith(accelerator);
    expect(screen.getByRole('button').getAttribute('aria-pressed')).toBe('false');
  });

  it('leaves the hotkey unchanged on Escape', () => {
    const onChange = vi.fn();
    renderInEnglish(<HotkeyCapture hotkey="Ctrl+Alt+D" onChange={onChange} />);
    expect(screen.getByRole('button').textContent).toBe('⌃⌥ D');
    fireEvent.click(screen.getByRole('button'));
    fireEvent.keyDown(window, { code: 'Escape', key: 'Escape', ctrlKey: true });
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole('button').textContent).toBe('⌃⌥ D');
  });
});
