// The settings tabs in display order, who sees each one, and which one a
// query selects.
export const TAB_IDS = [
  'general',
  'recording',
  'Transcriptionmodels',
  'summaryModels',
  'templates',
  'prompts',
  'school',
  'dictation',
  'account',
] as const;
export type TabId = (typeof TAB_IDS)[number];

const DEVELOPER_ONLY: ReadonlySet<TabId> = new Set(['Transcriptionmodels', 'summaryModels', 'prompts']);

export interface Audience {
  isDeveloper: boolean;
  /** Whether dictation is visible, or null while its state loads. */
  dictationVisible: boolean | null;
}

export function isTabShown(tab: TabId, audience: Audience): boolean {
  if (DEVELOPER_ONLY.has(tab)) return audience.isDeveloper;
  if (tab === 'dictation') return audience.dictationVisible === true;
  return true;
}

/** The tab named by the query (exact case), falling back to "general" when it is not allowed. */
export function selectedTab(query: string | null, audience: Audience): TabId {
  const named = TAB_IDS.find((id) => id === query) ?? 'general';
  if (DEVELOPER_ONLY.has(named) && !audience.isDeveloper) return 'general';
  // While the dictation state loads, the tab stays selected.
  if (named === 'dictation' && audience.dictationVisible === false) return 'general';
  return named;
}
