// The interface language machinery: one i18next instance over the eleven
// catalogues, the start-up detection, and the language change that first
// stores the choice natively.
import i18next, { type i18n as I18n } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { logFailure } from '../lib/bridge';
import { setLanguagePreference } from '../lib/commands/settings';
import { LOCAL_KEYS } from '../lib/storage/localKeys';
import { readLocal, writeLocal } from '../lib/storage/localStorage';
import { CATALOGUES, type Catalogue } from './catalogues';

export const LANGUAGE_STORAGE_KEY = LOCAL_KEYS.interfaceLanguage;

/** Traditional Chinese borrows from Simplified before English; everything else falls back to English. */
export const FALLBACK_LANGUAGES = { 'zh-Hant': ['zh-Hans', 'en'], default: ['en'] };

/** Whether a code reaches a catalogue of its own: the full code, or its language part. */
export function isUsableLanguage(code: string, catalogues: Record<string, Catalogue> = CATALOGUES): boolean {
  if (code in catalogues) return true;
  const languagePart = code.split('-')[0];
  return languagePart in catalogues;
}

/** The remembered choice when usable, else the first usable browser language, else none. */
export function detectLanguage(
  remembered: string | null,
  browserLanguages: readonly string[],
  catalogues: Record<string, Catalogue> = CATALOGUES,
): string | null {
  if (remembered && isUsableLanguage(remembered, catalogues)) return remembered;
  return browserLanguages.find((code) => isUsableLanguage(code, catalogues)) ?? null;
}

export function createI18n(language: string, catalogues: Record<string, Catalogue> = CATALOGUES): I18n {
  const instance = i18next.createInstance();
  void instance.use(initReactI18next).init({
    resources: Object.fromEntries(
      Object.entries(catalogues).map(([code, catalogue]) => [code, { translation: catalogue }]),
    ),
    lng: language,
    fallbackLng: FALLBACK_LANGUAGES,
    // Keys are flat dotted paths, not nested objects.
    keySeparator: false,
    nsSeparator: false,
    // The view layer escapes on rendering.
    interpolation: { escapeValue: false },
    initAsync: false,
    react: { useSuspense: false },
    showSupportNotice: false,
  });
  return instance;
}

function browserLanguages(): readonly string[] {
  if (navigator.languages?.length) return navigator.languages;
  return navigator.language ? [navigator.language] : [];
}

/**
 * Starts the machinery in this window: detects the language, remembers it,
 * sets the document language, and keeps both current on every change.
 */
export function startInterfaceLanguage(): I18n {
  const detected = detectLanguage(readLocal(LANGUAGE_STORAGE_KEY), browserLanguages());
  if (detected) writeLocal(LANGUAGE_STORAGE_KEY, detected);
  const language = detected ?? 'en';
  const instance = createI18n(language);
  document.documentElement.lang = language;
  instance.on('languageChanged', (code: string) => {
    writeLocal(LANGUAGE_STORAGE_KEY, code);
    document.documentElement.lang = code;
  });
  return instance;
}

export const LANGUAGE_PREFERENCE_CHANGED = 'language-preference-changed';

/**
 * The user changes the interface language. The code is stored natively first;
 * when that fails, "abandon" gives up and rejects with the failure, "continue"
 * only logs it. Then every rendered text switches.
 */
export async function changeInterfaceLanguage(
  instance: I18n,
  code: string,
  onNativeFailure: 'abandon' | 'continue',
): Promise<void> {
  try {
    await setLanguagePreference(code);
    window.dispatchEvent(new Event(LANGUAGE_PREFERENCE_CHANGED));
  } catch (error) {
    logFailure('[i18n]', 'Failed to store the language preference', error);
    if (onNativeFailure === 'abandon') throw error;
  }
  await instance.changeLanguage(code);
}
