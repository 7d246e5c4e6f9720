// Which parts of a transcript match's context show the searched text.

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
