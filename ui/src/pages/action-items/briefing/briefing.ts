// The daily briefing: its record, its modes, the normalisation the state
// applies when caching, and the urgency score and stale rule of the card.
import { localMidnight, parseLocalDate, type ActionItem } from '../model';

export interface PlanEntry {
  id: string;
  summary?: string;
  reason?: string;
}

export interface GamePlanAnalysis {
  type: 'game_plan';
  doNow: PlanEntry[];
  schedule?: PlanEntry[];
  delegate?: PlanEntry[];
  defer?: PlanEntry[];
}

export interface ThemeCluster {
  theme: string;
  narrative?: string;
  items: PlanEntry[];
}

export interface ThemesAnalysis {
  type: 'themes';
  clusters: ThemeCluster[];
}

export interface BriefingRecord {
  mode: string;
  greeting?: string;
  analysis?: GamePlanAnalysis | ThemesAnalysis | null;
  [more: string]: unknown;
}

export type BriefingMode = 'game_plan' | 'themes' | 'stale';

export const BRIEFING_MODES: readonly BriefingMode[] = ['game_plan', 'themes', 'stale'];

export const GREETING_PREVIEW_CHARS = 80;
export const STALE_AGE_MS = 30 * 24 * 60 * 60 * 1000;
export const STALE_LIMIT = 10;
export const THEME_ITEMS_SHOWN = 3;

/** "triage" read as the game plan; a game plan without `doNow` loses its analysis. */
export function normaliseBriefing(briefing: BriefingRecord): BriefingRecord {
  const mode = briefing.mode === 'triage' ? 'game_plan' : briefing.mode;
  let analysis = briefing.analysis ?? null;
  if (analysis && (analysis.type as string) === 'triage') analysis = { ...analysis, type: 'game_plan' } as GamePlanAnalysis;
  if (analysis?.type === 'game_plan' && !Array.isArray(analysis.doNow)) analysis = null;
  return { ...briefing, mode, analysis };
}

export function greetingPreview(greeting: string): string {
  const chars = [...greeting];
  return chars.length > GREETING_PREVIEW_CHARS ? `${chars.slice(0, GREETING_PREVIEW_CHARS).join('')}...` : greeting;
}

const DAY_MS = 24 * 60 * 60 * 1000;

/** Higher is more pressing: overdue, due soon, high priority and age push it up. */
export function urgencyScore(item: ActionItem, now: Date): number {
  const midnight = localMidnight(now).getTime();
  let score = 0;
  const due = item.dueDate ? parseLocalDate(item.dueDate) : null;
  if (due) {
    const days = Math.round((due.getTime() - midnight) / DAY_MS);
    if (days < 0) score += 100 + Math.min(-days, 30);
    else if (days === 0) score += 80;
    else if (days <= 3) score += 60;
    else score += 20;
  }
  if (item.priority === 'high') score += 40;
  else if (item.priority === 'low') score -= 10;
  const created = Date.parse(item.createdAt);
  if (!Number.isNaN(created)) score += Math.min((midnight - created) / DAY_MS, 30);
  return score;
}

/** Open items created at least 30 days ago, oldest first, at most ten. */
export function staleItems(items: readonly ActionItem[], now: Date): ActionItem[] {
  const limit = now.getTime() - STALE_AGE_MS;
  return items
    .filter((item) => !item.isCompleted && Date.parse(item.createdAt) <= limit)
    .sort((a, b) => Date.parse(a.createdAt) - Date.parse(b.createdAt))
    .slice(0, STALE_LIMIT);
}

/** Whole days since creation, rounded down. */
export function ageInDays(item: ActionItem, now: Date): number {
  return Math.floor((now.getTime() - Date.parse(item.createdAt)) / DAY_MS);
}

/** The cluster's open items by urgency, highest first, ties in the cluster's order. */
export function rankCluster(cluster: ThemeCluster, byId: ReadonlyMap<string, ActionItem>, now: Date) {
  return cluster.items
    .map((entry) => ({ entry, item: byId.get(entry.id) }))
    .filter((row): row is { entry: PlanEntry; item: ActionItem } => !!row.item && !row.item.isCompleted)
    .map((row, index) => ({ ...row, index, score: urgencyScore(row.item, now) }))
    .sort((a, b) => b.score - a.score || a.index - b.index);
}
