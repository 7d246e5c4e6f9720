// Where the transcript-match preview of a sidebar row goes, and which parts
// of a match's context show the query.

export const PREVIEW_GAP = 8;
export const PREVIEW_HIDE_DELAY_MS = 500;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

/**
 * Beside the row on the right, on its left when the right would leave the
 * window, and moved up (never above the top) to stay inside the window.
 */
export function previewPosition(row: Box, preview: Size, viewport: Size): { left: number; top: number } {
  const right = row.left + row.width + PREVIEW_GAP;
  const fitsRight = right + preview.width <= viewport.width - PREVIEW_GAP;
  const left = fitsRight ? right : Math.max(PREVIEW_GAP, row.left - PREVIEW_GAP - preview.width);
  const lowest = viewport.height - PREVIEW_GAP - preview.height;
  return { left, top: Math.max(PREVIEW_GAP, Math.min(row.top, lowest)) };
}

export interface TextPart {
  text: string;
  match: boolean;
}

const escapeForPattern = (text: string) => text.replace(/[\\^$.*+?()[\]{}|/]/g, '\\$&');

/** The context cut at every occurrence of the query, taken literally and in any letter case. */
export function highlightParts(text: string, query: string): TextPart[] {
  const needle = query.trim();
  if (needle === '') return text === '' ? [] : [{ text, match: false }];
  const parts: TextPart[] = [];
  let last = 0;
  for (const found of text.matchAll(new RegExp(escapeForPattern(needle), 'giu'))) {
    const at = found.index;
    if (at > last) parts.push({ text: text.slice(last, at), match: false });
    parts.push({ text: found[0], match: true });
    last = at + found[0].length;
  }
  if (last < text.length) parts.push({ text: text.slice(last), match: false });
  return parts;
}
