import { describe, expect, it } from 'vitest';
import { englishT } from '../../test/i18n';
import {
  confidenceLevel,
  confidencePercent,
  displayText,
  findPassage,
  meetingDuration,
  speakerColour,
  timeLabel,
  transcriptMarkdown,
  wordCount,
  type Segment,
} from './transcriptFormat';

describe('display text of a segment', () => {
  it.each([
    ['the the the report', 'the report'],
    ['okay okay', 'okay okay'],
    ['okay okay okay fine', 'okay fine'],
    ['I I think so', 'I think so'],
    ['uh, so um we start', 'so we start'],
    ['Hmm.   Her answer, Oh, was er fine', 'Hmm. Her answer, was fine'],
    ['the other thing', 'the other thing'],
    ['  um  ', ''],
  ])('%j shows as %j', (raw, shown) => {
    expect(displayText(raw)).toBe(shown);
  });
});

describe('time labels', () => {
  it.each([
    [{ audioStartTime: 3725, timestamp: '10:00' }, false, '[62:05]'],
    [{ audioStartTime: 5.9, timestamp: 'x' }, false, '[00:05]'],
    [{ audioStartTime: 0, timestamp: 'x' }, false, '[00:00]'],
    [{ timestamp: '2025-01-01T10:00:00Z' }, false, '2025-01-01T10:00:00Z'],
    [{ timestamp: '' }, true, '[--:--]'],
  ])('%j (placeholder %s) is %s', (segment, placeholder, label) => {
    expect(timeLabel(segment, placeholder)).toBe(label);
  });
});

describe('confidence marks', () => {
  it.each([
    [1, 'high', 100],
    [0.8, 'high', 80],
    [0.79, 'good', 79],
    [0.7, 'good', 70],
    [0.4, 'medium', 40],
    [0.39, 'low', 39],
    [0, 'low', 0],
  ])('%s is %s at %s%%', (value, level, percent) => {
    expect(confidenceLevel(value)).toBe(level);
    expect(confidencePercent(value)).toBe(percent);
  });
});

describe('speakers', () => {
  const t = englishT();
  it.each([
    ['B', 'Speaker B', 'violet'],
    ['a', 'Speaker A', 'emerald'],
    ['SPEAKER_07', 'Speaker 7', 'emerald'],
    ['SPEAKER_00', 'You', 'blue'],
    ['SYSTEM_AUDIO', 'System Audio', 'emerald'],
    ['guest', 'Speaker guest', 'blue'],
    ['SPEAKER_12', 'Speaker 12', 'blue'],
  ])('%s is %s in %s', async (label, name, colour) => {
    const { speakerLabel } = await import('../../lib/bridge/speakers');
    expect(speakerLabel(label, {}, t)).toBe(name);
    expect(speakerColour(label)).toBe(colour);
  });
});

describe('the header duration', () => {
  it.each([
    [125, '2m 5s'],
    [725, '12m'],
    [600, '10m'],
    [3600, '1h'],
    [3725, '1h 2m'],
    [45, '45s'],
    [0, '0s'],
    [-3, '0s'],
  ])('%s seconds is %s', (seconds, text) => {
    expect(meetingDuration(seconds)).toBe(text);
  });
});

const segments: Segment[] = [
  { id: 's1', text: 'We agreed on the budget for the spring launch.', timestamp: '', audioStartTime: 3, speakerId: 'SPEAKER_00' },
  { id: 's2', text: 'Then marketing needs the final numbers by Friday.', timestamp: '', audioStartTime: 65, speakerId: 'B' },
  { id: 's3', text: 'ok', timestamp: '10:02' },
];

describe('copying the transcript', () => {
  it('writes a heading, the date and one labelled line per segment', () => {
    const text = transcriptMarkdown(
      { id: 'm-1', title: 'Planning', createdAt: 'not a date' },
      segments,
      { B: 'Dana' },
      englishT(),
    );
    expect(text.split('\n')).toEqual([
      '# Transcript of the Meeting: m-1 - Planning',
      '',
      '## Date: not a date',
      '',
      '[00:03] You: We agreed on the budget for the spring launch.',
      '[01:05] Dana: Then marketing needs the final numbers by Friday.',
      '10:02 ok',
    ]);
    expect(wordCount(segments)).toBe(18);
  });
});

describe('finding a passage', () => {
  it.each([
    ['an exact excerpt', 'the final numbers', undefined, ['s2']],
    ['a paraphrase sharing three longer words', 'marketing wants final numbers soon', undefined, ['s2']],
    ['an excerpt inside a longer context', 'x', 'so. we agreed on the budget for the spring launch. then marketing', ['s1']],
    ['nothing like it', 'completely unrelated words here', undefined, []],
  ])('%s', (_name, text, context, ids) => {
    expect(findPassage(segments, text, context)).toEqual(ids);
  });
});
