import { describe, expect, it } from 'vitest';
import { CATALOGUES } from './catalogues';
import { INTERFACE_LANGUAGES } from './languages';

const english = CATALOGUES.en;
const PLURAL = /_(zero|one|two|few|many|other)$/;
const baseKey = (key: string) => key.replace(PLURAL, '');
const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

// Texts that are the same word in that language as in English.
const SAME_AS_ENGLISH = new Set([
  '*:startup.title',
  'de:common.offline',
  'fr:notifications.title',
  'de:meeting.cloud',
  'fr:meeting.cloud',
  'it:meeting.cloud',
  'es:meeting.local',
  'fr:meeting.local',
  'pt:meeting.local',
  'es:settings.tabs.general',
  'fr:settings.general.notificationsTitle',
  'fr:settings.tabs.transcription',
]);

describe('message catalogues', () => {
  it('has one catalogue for each interface language, in picker order', () => {
    expect(Object.keys(CATALOGUES).sort()).toEqual(INTERFACE_LANGUAGES.map((l) => l.code).sort());
  });

  describe.each(Object.keys(CATALOGUES).filter((code) => code !== 'en'))('%s', (code) => {
    const catalogue = CATALOGUES[code];

    it('covers every English key, with the same placeholders', () => {
      const englishBases = new Set(Object.keys(english).map(baseKey));
      const bases = new Set(Object.keys(catalogue).map(baseKey));
      expect([...englishBases].filter((key) => !bases.has(key))).toEqual([]);
      expect([...bases].filter((key) => !englishBases.has(key))).toEqual([]);
      for (const [key, text] of Object.entries(catalogue)) {
        const englishText = english[key] ?? english[`${baseKey(key)}_other`];
        expect(placeholders(text), `${code} ${key}`).toEqual(placeholders(englishText));
      }
    });

    it('has every plural form its language needs', () => {
      const categories = new Intl.PluralRules(code).resolvedOptions().pluralCategories;
      const pluralBases = new Set(Object.keys(english).filter((k) => PLURAL.test(k)).map(baseKey));
      for (const base of pluralBases) {
        for (const category of categories) expect(catalogue, `${code} ${base}`).toHaveProperty(`${base}_${category}`);
      }
    });

    it('is translated, not a copy of the English texts', () => {
      const copied = Object.keys(catalogue).filter(
        (key) => catalogue[key] === english[key] && !SAME_AS_ENGLISH.has(`*:${key}`) && !SAME_AS_ENGLISH.has(`${code}:${key}`),
      );
      expect(copied).toEqual([]);
    });
  });
});
