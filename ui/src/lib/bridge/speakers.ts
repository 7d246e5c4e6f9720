// Speaker names and labels of transcript segments.
import type { TFunction } from 'i18next';

export type SpeakerNames = Record<string, string>;

/**
 * A speaker-name map as the core sends it: an object, or the same object as
 * a JSON string. Anything else (empty, unparsable, an array) is no names;
 * only entries with a non-empty string value are kept, trimmed.
 */
export function parseSpeakerNames(raw: unknown): SpeakerNames {
  let value: unknown = raw;
  if (typeof raw === 'string') {
    if (raw.trim() === '') return {};
    try {
      value = JSON.parse(raw);
    } catch {
      return {};
    }
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  const names: SpeakerNames = {};
  for (const [id, name] of Object.entries(value)) {
    if (typeof name !== 'string') continue;
    const trimmed = name.trim();
    if (trimmed !== '') names[id] = trimmed;
  }
  return names;
}

const TRAILING_DIGITS = /(\d+)$/;

/** The label of a speaker id; a user-given name wins over the built-in labels. */
export function speakerLabel(speakerId: string, names: SpeakerNames, t: TFunction): string {
  const given = names[speakerId]?.trim();
  if (given) return given;
  if (speakerId === 'SPEAKER_00') return t('speakers.you');
  if (speakerId === 'SYSTEM_AUDIO') return t('speakers.systemAudio');
  if (/^\p{L}$/u.test(speakerId)) return t('speakers.speaker', { id: speakerId.toUpperCase() });
  const digits = TRAILING_DIGITS.exec(speakerId);
  if (digits) return t('speakers.speaker', { id: digits[1].replace(/^0+(?=\d)/, '') });
  return t('speakers.speaker', { id: speakerId });
}

export interface LabelledText {
  text: string;
  speakerId?: string | null;
}

/**
 * Transcript text for copying: one segment a line, each prefixed with
 * "label: " as soon as any segment has a speaker.
 */
export function transcriptForCopy(segments: readonly LabelledText[], names: SpeakerNames, t: TFunction): string {
  const labelled = segments.some((segment) => Boolean(segment.speakerId));
  if (!labelled) return segments.map((segment) => segment.text).join('\n');
  return segments
    .map((segment) =>
      segment.speakerId ? `${speakerLabel(segment.speakerId, names, t)}: ${segment.text}` : segment.text,
    )
    .join('\n');
}
