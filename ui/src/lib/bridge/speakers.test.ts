import { describe, expect, it } from 'vitest';
import { englishT } from '../../test/i18n';
import { parseSpeakerNames, speakerLabel, transcriptForCopy } from './speakers';

const t = englishT();

describe('parseSpeakerNames', () => {
  it.each([
    ['an empty string', '', {}],
    ['a string of blanks', '   ', {}],
    ['unparsable JSON', '{"SPEAKER_00": ', {}],
    ['an array', '["Ann"]', {}],
    ['a map without a non-empty string value', { SPEAKER_00: '  ', SPEAKER_01: 3 }, {}],
    ['a JSON string with names', '{"SPEAKER_00": "  Ann ", "SPEAKER_01": ""}', { SPEAKER_00: 'Ann' }],
    ['an object with names', { SPEAKER_02: 'Bo', SPEAKER_03: null }, { SPEAKER_02: 'Bo' }],
    ['null', null, {}],
  ])('reads %s', (_, raw, expected) => {
    expect(parseSpeakerNames(raw)).toEqual(expected);
  });
});

describe('speakerLabel', () => {
  it.each([
    ['SPEAKER_00', 'You'],
    ['SYSTEM_AUDIO', 'System Audio'],
    ['b', 'Speaker B'],
    ['speaker_007', 'Speaker 7'],
    ['SPEAKER_000', 'Speaker 0'],
    ['guest', 'Speaker guest'],
  ])('labels %s as %s', (id, expected) => {
    expect(speakerLabel(id, {}, t)).toBe(expected);
  });

  it('prefers the trimmed user-given name, also for the user', () => {
    const names = parseSpeakerNames('{"SPEAKER_00": "  Dana  ", "SYSTEM_AUDIO": "Zoom"}');
    expect(speakerLabel('SPEAKER_00', names, t)).toBe('Dana');
    expect(speakerLabel('SYSTEM_AUDIO', names, t)).toBe('Zoom');
  });
});

describe('transcriptForCopy', () => {
  it('joins plain lines when no segment has a speaker', () => {
    expect(transcriptForCopy([{ text: 'Hello' }, { text: 'World', speakerId: null }], {}, t)).toBe('Hello\nWorld');
  });

  it('prefixes labels as soon as one segment has a speaker', () => {
    const segments = [
      { text: 'Hi all', speakerId: 'SPEAKER_00' },
      { text: 'Hello', speakerId: 'SPEAKER_01' },
      { text: '(music)' },
    ];
    expect(transcriptForCopy(segments, { SPEAKER_01: 'Kim' }, t)).toBe('You: Hi all\nKim: Hello\n(music)');
  });
});
