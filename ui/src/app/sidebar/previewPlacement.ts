// Where the transcript-match preview of a sidebar row goes, and how long it
// stays once the pointer has left.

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
