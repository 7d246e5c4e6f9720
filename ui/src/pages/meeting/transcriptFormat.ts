// How transcript segments are written for display and for the clipboard:
// spoken filler taken out, time labels, confidence marks, speaker colours,
// the header's duration, and finding a passage again from an excerpt.
import type { TFunction } from 'i18next';
import { speakerLabel, type SpeakerNames } from '../../lib/bridge/speakers';

export interface Segment {
  id: string;
  text: string;
  timestamp: string;
  audioStartTime?: number;
  audioEndTime?: number;
  duration?: number;
  confidence?: number;
  speakerId?: string;
  cleanedText?: string;
}

const FILLER = /(?<![\p{L}\p{N}'])(uh|um|er|ah|hmm|hm|eh|oh)(?=[,\s]|$),?\s*/giu;

/** Runs of one word collapse: short words (two letters or fewer) from two in a row, longer ones from three. */
function collapseRepeats(text: string): string {
  const words = text.split(/\s+/).filter(Boolean);
  const out: string[] = [];
  let i = 0;
  while (i < words.length) {
    const lower = words[i].toLowerCase();
    let run = 1;
    while (i + run < words.length && words[i + run].toLowerCase() === lower) run += 1;
    const collapse = lower.length <= 2 ? run >= 2 : run >= 3;
    if (collapse) out.push(words[i]);
    else out.push(...words.slice(i, i + run));
    i += run;
  }
  return out.join(' ');
}

/** The text shown for a segment; empty means the segment is not shown. */
export function displayText(raw: string): string {
  return collapseRepeats(raw).replace(FILLER, '').replace(/\s+/g, ' ').trim();
}

/** The text a segment shows: its cleaned text when it has one, else its own. */
export const segmentText = (segment: Segment, revealing = false) =>
  !revealing && segment.cleanedText !== undefined ? segment.cleanedText : segment.text;

const two = (n: number) => String(n).padStart(2, '0');

/** "[mm:ss]" from the start in whole seconds (minutes go past 60); else the stored time text. */
export function timeLabel(segment: Pick<Segment, 'audioStartTime' | 'timestamp'>, placeholder = false): string {
  const start = segment.audioStartTime;
  if (start === undefined || !Number.isFinite(start)) return placeholder ? '[--:--]' : segment.timestamp;
  const whole = Math.max(0, Math.floor(start));
  return `[${two(Math.floor(whole / 60))}:${two(whole % 60)}]`;
}

export type ConfidenceLevel = 'high' | 'good' | 'medium' | 'low';

export function confidenceLevel(confidence: number): ConfidenceLevel {
  if (confidence >= 0.8) return 'high';
  if (confidence >= 0.7) return 'good';
  if (confidence >= 0.4) return 'medium';
  return 'low';
}

export const confidencePercent = (confidence: number) => Math.round(confidence * 100);

export const SPEAKER_COLOURS = ['blue', 'emerald', 'violet', 'amber', 'rose', 'teal'] as const;
export type SpeakerColour = (typeof SPEAKER_COLOURS)[number];

export function speakerColour(label: string): SpeakerColour {
  if (label === 'SYSTEM_AUDIO') return SPEAKER_COLOURS[1];
  let index = 0;
  if (/^\p{L}$/u.test(label)) index = label.toUpperCase().charCodeAt(0) - 64;
  else {
    const digits = /(\d+)$/.exec(label);
    if (digits) index = Number(digits[1]);
  }
  return SPEAKER_COLOURS[((index % 6) + 6) % 6];
}

/** The header's duration: "1h", "1h 2m", "12m", "2m 5s", "45s", "0s". */
export function meetingDuration(seconds: number): string {
  if (!(seconds > 0)) return '0s';
  const whole = Math.floor(seconds);
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const secs = whole % 60;
  if (hours > 0) return minutes > 0 ? `${hours}h ${minutes}m` : `${hours}h`;
  if (minutes > 0) return secs > 0 && minutes < 10 ? `${minutes}m ${secs}s` : `${minutes}m`;
  return `${secs}s`;
}

/** The meeting's length: the latest end time of its segments. */
export const transcriptEnd = (segments: readonly Segment[]) =>
  segments.reduce((latest, s) => Math.max(latest, s.audioEndTime ?? 0), 0);

/** The clipboard text of the whole transcript, as Markdown. */
export function transcriptMarkdown(
  meeting: { id: string; title: string; createdAt: string },
  segments: readonly Segment[],
  names: SpeakerNames,
  t: TFunction,
  locale?: string,
): string {
  const date = new Date(meeting.createdAt);
  const lines = segments.map((segment) => {
    const speaker = segment.speakerId ? `${speakerLabel(segment.speakerId, names, t)}: ` : '';
    return `${timeLabel(segment)} ${speaker}${segment.text}`;
  });
  return [
    `# Transcript of the Meeting: ${meeting.id} - ${meeting.title}`,
    '',
    `## Date: ${Number.isNaN(date.getTime()) ? meeting.createdAt : date.toLocaleString(locale)}`,
    '',
    ...lines,
  ].join('\n');
}

export const wordCount = (segments: readonly Segment[]) =>
  segments.reduce((count, s) => count + s.text.split(/\s+/).filter(Boolean).length, 0);

const shownOrRaw = (segment: Segment) => [displayText(segmentText(segment)), segment.text].map((t) => t.toLowerCase());

/**
 * The segments that hold a passage: with a context, the segments contained in
 * it (and a neighbour sharing five words with it); else the text itself, its
 * first 50 characters, or the segment sharing most of its longer words.
 */
export function findPassage(segments: readonly Segment[], text: string, context?: string): string[] {
  if (context) {
    const lowerContext = context.toLowerCase();
    const matched = new Set<number>();
    segments.forEach((segment, index) => {
      if (!segment.id) return;
      if (shownOrRaw(segment).some((t) => t.length > 5 && lowerContext.includes(t))) matched.add(index);
    });
    if (matched.size > 0) {
      const first = Math.min(...matched);
      const last = Math.max(...matched);
      for (const index of [first - 1, last + 1]) {
        const neighbour = segments[index];
        if (!neighbour?.id) continue;
        const words = neighbour.text.toLowerCase().split(/\s+/).filter(Boolean);
        if (words.length < 3) continue;
        const size = Math.min(5, words.length);
        for (let start = 0; start + size <= words.length; start += 1) {
          if (lowerContext.includes(words.slice(start, start + size).join(' '))) {
            matched.add(index);
            break;
          }
        }
      }
      return [...matched].sort((a, b) => a - b).map((i) => segments[i].id);
    }
  }
  const needle = text.toLowerCase().trim();
  if (!needle) return [];
  const containing = (part: string) => segments.filter((s) => shownOrRaw(s).some((t) => t.includes(part)));
  let found = containing(needle);
  if (found.length === 0 && needle.length > 50) found = containing(needle.slice(0, 50));
  if (found.length > 0) return found.map((s) => s.id);
  const words = needle.split(/\s+/).filter(Boolean);
  const longer = words.filter((w) => w.length > 3);
  let best: Segment | undefined;
  let bestCount = 0;
  for (const segment of segments) {
    const [shown, raw] = shownOrRaw(segment);
    const count = longer.filter((w) => shown.includes(w) || raw.includes(w)).length;
    if (count > bestCount) {
      best = segment;
      bestCount = count;
    }
  }
  return best && bestCount >= Math.min(3, words.length / 2) ? [best.id] : [];
}
