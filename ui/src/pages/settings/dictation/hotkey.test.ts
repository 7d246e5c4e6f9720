import { describe, expect, it } from 'vitest';
import { acceleratorFor, displayHotkey, keyPart } from './hotkey';

const press = (code: string, mods: string = '') => ({
  code,
  metaKey: mods.includes('m'),
  ctrlKey: mods.includes('c'),
  altKey: mods.includes('a'),
  shiftKey: mods.includes('s'),
});

describe('key capture', () => {
  it.each([
    ['KeyA', 's', 'Shift+A'],
    ['KeyA', '', null],
    ['F9', '', 'F9'],
    ['F24', '', 'F24'],
    ['F25', '', null],
    ['F1', 'c', 'Ctrl+F1'],
    ['Digit7', 'a', 'Alt+7'],
    ['Space', 'a', 'Alt+Space'],
    ['Space', '', null],
    ['KeyD', 'cas', 'Ctrl+Alt+Shift+D'],
    ['KeyD', 'ms', 'CommandOrControl+Shift+D'],
    ['KeyD', 'mcas', 'CommandOrControl+Ctrl+Alt+Shift+D'],
    ['ArrowUp', 'c', 'Ctrl+Up'],
    ['ArrowRight', 's', 'Shift+Right'],
    ['PageDown', 'a', 'Alt+PageDown'],
    ['Backquote', 'c', 'Ctrl+`'],
    ['Backslash', 'c', 'Ctrl+\\'],
    ['Quote', 'a', "Alt+'"],
    ['Slash', 'cs', 'Ctrl+Shift+/'],
    ['ShiftLeft', 's', null],
    ['ControlLeft', 'c', null],
    ['Numpad5', 'c', null],
    ['Escape', 'c', null],
  ])('%s with [%s] -> %s', (code, mods, accelerator) => {
    expect(acceleratorFor(press(code, mods))).toBe(accelerator);
  });

  it('knows every letter and digit', () => {
    expect('ABCDEFGHIJKLMNOPQRSTUVWXYZ'.split('').map((l) => keyPart(`Key${l}`)).join('')).toBe('ABCDEFGHIJKLMNOPQRSTUVWXYZ');
    expect([...Array(10).keys()].map((d) => keyPart(`Digit${d}`)).join('')).toBe('0123456789');
  });
});

describe('hotkey display', () => {
  it.each([
    ['Ctrl+Alt+D', '⌃⌥ D'],
    ['F9', 'F9'],
    ['CommandOrControl+Shift+D', '⌘⇧ D'],
    ['CmdOrCtrl+Option+K', '⌘⌥ K'],
    ['Super+Meta+Control+X', '⌘⌘⌃ X'],
    ['Hyper+Space', 'Hyper Space'],
    ['', ''],
  ])('%j -> %j', (accelerator, shown) => {
    expect(displayHotkey(accelerator)).toBe(shown);
  });
});
