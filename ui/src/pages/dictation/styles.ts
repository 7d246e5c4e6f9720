// Snippets and per-application styles: the records the cloud keeps for
// them and the rules the settings cards apply to their lists.

export interface Snippet {
  id: string;
  trigger: string;
  replacement: string;
  deleted_at: string | null;
}

export interface AppProfile {
  id: string;
  bundle_id: string;
  app_name: string | null;
  tone_instructions: string | null;
  formatting: string | null;
  updated_at: string | null;
}

export const TONES = ['match', 'professional', 'casual', 'verbatim'] as const;
export type Tone = (typeof TONES)[number];

export interface AppProfileChange {
  bundle_id: string;
  app_name: string;
  formatting: Tone;
}

/** The applications always offered, in this order; "*" stands for every other one. */
export const PRESET_APPS: readonly { bundleId: string; name: string }[] = [
  { bundleId: 'com.apple.mail', name: 'Mail' },
  { bundleId: 'com.tinyspeck.slackmacgap', name: 'Slack' },
  { bundleId: 'notion.id', name: 'Notion' },
  { bundleId: '*', name: 'Everything else' },
];

/** Only the explicit tones are kept; anything else the cloud holds means "match". */
export function toneOf(formatting: string | null | undefined): Tone {
  return formatting === 'professional' || formatting === 'casual' || formatting === 'verbatim' ? formatting : 'match';
}

/** A newly stored snippet goes first and replaces any other with its trigger, in any case. */
export function withSnippet(list: readonly Snippet[], made: Snippet): Snippet[] {
  const trigger = made.trigger.toLowerCase();
  return [made, ...list.filter((s) => s.id !== made.id && s.trigger.toLowerCase() !== trigger)];
}

export interface StyleRow {
  bundleId: string;
  /** The name sent with a stored profile and used for the badge. */
  name: string;
  preset: boolean;
  tone: Tone;
}

/** The presets with their stored tone, then every stored profile of another application. */
export function styleRows(profiles: readonly AppProfile[]): StyleRow[] {
  const stored = new Map(profiles.map((p) => [p.bundle_id, p]));
  const presets = PRESET_APPS.map((app) => ({ bundleId: app.bundleId, name: app.name, preset: true, tone: toneOf(stored.get(app.bundleId)?.formatting) }));
  const presetIds = new Set(PRESET_APPS.map((app) => app.bundleId));
  const others = profiles
    .filter((p) => !presetIds.has(p.bundle_id))
    .map((p) => ({ bundleId: p.bundle_id, name: p.app_name?.trim() || p.bundle_id, preset: false, tone: toneOf(p.formatting) }));
  return [...presets, ...others];
}

/** The local list with a tone chosen for an application (a new one gets a temporary id until stored). */
export function withTone(profiles: readonly AppProfile[], row: StyleRow, tone: Tone): AppProfile[] {
  if (profiles.some((p) => p.bundle_id === row.bundleId))
    return profiles.map((p) => (p.bundle_id === row.bundleId ? { ...p, formatting: tone } : p));
  return [...profiles, { id: `pending-${row.bundleId}`, bundle_id: row.bundleId, app_name: row.name, tone_instructions: null, formatting: tone, updated_at: null }];
}

/** Puts back a record whose delete failed at the place it had, unless it is listed again meanwhile. */
export function restored<T extends { id: string }>(list: readonly T[], record: T, index: number): T[] {
  if (list.some((r) => r.id === record.id)) return [...list];
  const at = Math.max(0, Math.min(index, list.length));
  return [...list.slice(0, at), record, ...list.slice(at)];
}
