// Hotkeys as accelerator texts: how a captured key press becomes one, and how
// one is shown with modifier symbols.
export const HOTKEY_PRESETS = ['F9', 'Alt+Space', 'Ctrl+Alt+D', 'CommandOrControl+Shift+D'] as const;

const NAMED_KEYS = new Set(['Space', 'Enter', 'Tab', 'Backspace', 'Delete', 'Home', 'End', 'PageUp', 'PageDown']);
const ARROWS: Record<string, string> = { ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right' };
const PUNCTUATION: Record<string, string> = {
  Backquote: '`',
  Minus: '-',
  Equal: '=',
  BracketLeft: '[',
  BracketRight: ']',
  Backslash: '\\',
  Semicolon: ';',
  Quote: "'",
  Comma: ',',
  Period: '.',
  Slash: '/',
};

/** The accelerator's key part for a physical key code, or null for keys that cannot be one. */
export function keyPart(code: string): string | null {
  let match = /^Key([A-Z])$/.exec(code);
  if (match) return match[1];
  match = /^Digit([0-9])$/.exec(code);
  if (match) return match[1];
  if (/^F([1-9]|1[0-9]|2[0-4])$/.test(code)) return code;
  if (NAMED_KEYS.has(code)) return code;
  return ARROWS[code] ?? PUNCTUATION[code] ?? null;
}

export interface KeyPress {
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** The accelerator for a press, or null when the press does not make one. */
export function acceleratorFor(press: KeyPress): string | null {
  const key = keyPart(press.code);
  if (!key) return null;
  const modifiers = [
    press.metaKey && 'CommandOrControl',
    press.ctrlKey && 'Ctrl',
    press.altKey && 'Alt',
    press.shiftKey && 'Shift',
  ].filter((part): part is string => Boolean(part));
  if (modifiers.length === 0 && !/^F\d+$/.test(key)) return null;
  return [...modifiers, key].join('+');
}

const SYMBOLS: Record<string, string> = {
  CommandOrControl: '⌘',
  CmdOrCtrl: '⌘',
  Cmd: '⌘',
  Command: '⌘',
  Super: '⌘',
  Meta: '⌘',
  Ctrl: '⌃',
  Control: '⌃',
  Alt: '⌥',
  Option: '⌥',
  Shift: '⇧',
};

/** The accelerator as shown: modifier symbols together, a blank, then the key. */
export function displayHotkey(accelerator: string): string {
  if (!accelerator) return '';
  const parts = accelerator.split('+');
  const key = parts.pop() ?? '';
  const symbols = parts.map((part) => SYMBOLS[part] ?? part).join('');
  return symbols ? `${symbols} ${key}` : key;
}
