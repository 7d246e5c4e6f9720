// The wizard's choices: education levels, term kinds and countries.

export const EDUCATION_LEVELS = ['high_school', 'undergraduate', 'graduate', 'vocational', 'technical', 'test_prep', 'continuing_ed'] as const;
export type EducationLevel = (typeof EDUCATION_LEVELS)[number];

/** Stored as values joined by ","; reading keeps only known values, trimmed. */
export function parseLevels(stored: string | null | undefined): EducationLevel[] {
  const known = new Set<string>(EDUCATION_LEVELS);
  const picked = new Set((stored ?? '').split(',').map((v) => v.trim()).filter((v) => known.has(v)));
  return EDUCATION_LEVELS.filter((level) => picked.has(level));
}

/** The chosen levels in their defined order, joined for storing. */
export const serialiseLevels = (levels: Iterable<string>) => parseLevels([...levels].join(',')).join(',');

export const TERM_KINDS = { semester: 120, trimester: 90, quarter: 70, session: 30, other: 90 } as const;
export type TermKind = keyof typeof TERM_KINDS;

// ISO 3166-1 alpha-2.
export const COUNTRY_CODES = (
  'AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ ' +
  'DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM JO JP ' +
  'KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ ' +
  'OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ ' +
  'UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE YT ZA ZM ZW'
).split(' ');

const KNOWN_CODES = new Set(COUNTRY_CODES);
export const isCountryCode = (code: string | null | undefined): code is string => !!code && KNOWN_CODES.has(code);

/** The two regional-indicator symbols of a code. */
export const flagOf = (code: string) => String.fromCodePoint(...[...code.toUpperCase()].map((c) => 0x1f1e6 + c.charCodeAt(0) - 65));

/** Every country by its name in the language (the code when it has none), sorted by name. */
export function countriesIn(language: string): { code: string; name: string }[] {
  let names: Intl.DisplayNames | null = null;
  try {
    names = new Intl.DisplayNames([language], { type: 'region' });
  } catch {
    names = null;
  }
  return COUNTRY_CODES.map((code) => ({ code, name: names?.of(code) ?? code })).sort((a, b) => a.name.localeCompare(b.name, language));
}

/** Up to 50 countries whose name or code holds the text. */
export function matchCountries(all: readonly { code: string; name: string }[], text: string) {
  const q = text.trim().toLowerCase();
  return all.filter((c) => !q || c.name.toLowerCase().includes(q) || c.code.toLowerCase().includes(q)).slice(0, 50);
}

/** The region part of a language tag when it is a country code ("en-GB" → "GB"). */
export function regionOf(language: string): string | null {
  const part = language.split('-').find((p, i) => i > 0 && /^[A-Za-z]{2}$/.test(p));
  const code = part?.toUpperCase();
  return isCountryCode(code) ? code : null;
}
