import { describe, expect, it } from 'vitest';
import { countriesIn, flagOf, matchCountries, parseLevels, regionOf, serialiseLevels } from './choices';

describe('wizard choices', () => {
  it.each([
    ['graduate, high_school,unknown', ['high_school', 'graduate']],
    ['', []],
    [null, []],
  ])('reads the stored levels %j', (stored, levels) => {
    expect(parseLevels(stored)).toEqual(levels);
  });

  it('stores levels in their defined order', () => {
    expect(serialiseLevels(['test_prep', 'undergraduate'])).toBe('undergraduate,test_prep');
  });

  it.each([
    ['en-GB', 'GB'],
    ['pt-BR', 'BR'],
    ['zh-Hant-TW', 'TW'],
    ['en', null],
    ['en-XX', null],
  ])('the region of %s is %s', (language, region) => {
    expect(regionOf(language)).toBe(region);
  });

  it('names, sorts, filters and flags countries', () => {
    const all = countriesIn('en');
    expect(all.length).toBe(249);
    expect(matchCountries(all, 'germ').map((c) => c.code)).toEqual(['DE']);
    expect(matchCountries(all, 'de').some((c) => c.code === 'DE')).toBe(true);
    expect(matchCountries(all, '')).toHaveLength(50);
    expect(flagOf('de')).toBe('🇩🇪');
  });
});
