// Which of the three windows this page is: read once from `?window=`.
export type WindowKind = 'main' | 'dictation-pill' | 'dictation-widget';

export function windowKindOf(search: string): WindowKind {
  const value = new URLSearchParams(search).get('window');
  return value === 'dictation-pill' || value === 'dictation-widget' ? value : 'main';
}

/** The label the window has in the core: the overlay's name, or "main". */
export const windowLabelOf = (kind: WindowKind): string => kind;
