// The three forms a meeting's notes arrive in (editor blocks, Markdown, or
// the older section map) and how the page reads and saves each.
import type { SummaryStatus } from '../../lib/commands/meeting';

export interface BlockSummary {
  kind: 'blocks';
  summary_json: unknown[];
  markdown: string;
  generated_at?: string;
}
export interface MarkdownSummary {
  kind: 'markdown';
  markdown: string;
  generated_at?: string;
}
export interface LegacySection {
  key: string;
  title: string;
  blocks: { content: string; color: string }[];
}
export interface LegacySummary {
  kind: 'legacy';
  sections: LegacySection[];
}
export type SummaryData = BlockSummary | MarkdownSummary | LegacySummary;

export interface LoadedSummary {
  summary: SummaryData | null;
  lecture: Record<string, unknown> | null;
  generatedAt?: string;
  /** Changes whenever the stored notes change. */
  revision?: number;
}

type Raw = Record<string, unknown>;
const isObject = (v: unknown): v is Raw => typeof v === 'object' && v !== null && !Array.isArray(v);

function parseData(data: unknown): Raw {
  if (typeof data === 'string') {
    try {
      const parsed: unknown = JSON.parse(data);
      return isObject(parsed) ? parsed : {};
    } catch {
      return {};
    }
  }
  return isObject(data) ? data : {};
}

/** Reads a summary object (already parsed) in whichever form it has. */
export function readSummaryObject(raw: Raw): SummaryData | null {
  const generatedAt = typeof raw.generated_at === 'string' ? raw.generated_at : undefined;
  const markdown = typeof raw.markdown === 'string' ? raw.markdown : undefined;
  if (Array.isArray(raw.summary_json))
    return { kind: 'blocks', summary_json: raw.summary_json, markdown: markdown ?? '', generated_at: generatedAt };
  if (markdown !== undefined) return { kind: 'markdown', markdown, generated_at: generatedAt };
  const order = Array.isArray(raw._section_order)
    ? raw._section_order.filter((k): k is string => typeof k === 'string')
    : Object.keys(raw).filter((k) => k !== 'MeetingName' && k !== '_section_order');
  const sections: LegacySection[] = [];
  for (const key of order) {
    const section = raw[key];
    if (!isObject(section) || !('title' in section) || !('blocks' in section)) continue;
    const blocks = Array.isArray(section.blocks) ? section.blocks : [];
    sections.push({
      key,
      title: typeof section.title === 'string' && section.title ? section.title : key,
      blocks: blocks.map((b) => ({
        content: isObject(b) && typeof b.content === 'string' ? b.content.trim() : '',
        color: 'default',
      })),
    });
  }
  return sections.length > 0 ? { kind: 'legacy', sections } : null;
}

/** The notes of a summary status as the page shows them; no notes for errors, idle without data, unreadable data. */
export function readSummaryStatus(status: SummaryStatus | null | undefined): LoadedSummary {
  const none: LoadedSummary = { summary: null, lecture: null };
  if (!status || status.status === 'error' || status.status === 'failed' || status.error) return none;
  if (status.data === null || status.data === undefined) return none;
  try {
    const data = parseData(status.data);
    const lecture =
      data.template === 'lecture' && isObject(data.lecture_summary_json) ? data.lecture_summary_json : null;
    const summary = readSummaryObject(data);
    const generatedAt =
      summary && summary.kind !== 'legacy' ? summary.generated_at : (data.generated_at as string | undefined);
    return { summary, lecture, generatedAt, revision: status.revision };
  } catch {
    return none;
  }
}

/** The object stored for a summary: the block and Markdown forms as they are, the legacy form as sections. */
export function summaryToStore(summary: SummaryData, title: string): Raw {
  if (summary.kind === 'blocks')
    return { markdown: summary.markdown, summary_json: summary.summary_json, generated_at: summary.generated_at };
  if (summary.kind === 'markdown') return { markdown: summary.markdown, generated_at: summary.generated_at };
  return {
    MeetingName: title,
    MeetingNotes: { sections: summary.sections.map((s) => ({ title: s.title, blocks: s.blocks })) },
  };
}

/** The legacy form as Markdown, for copying. */
export const legacyMarkdown = (summary: LegacySummary) =>
  summary.sections
    .map((s) => [`## ${s.title}`, '', ...s.blocks.map((b) => `- ${b.content}`)].join('\n'))
    .join('\n\n');
