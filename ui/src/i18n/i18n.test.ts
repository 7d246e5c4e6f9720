import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../test/fakeCore';
import {
  changeInterfaceLanguage,
  createI18n,
  detectLanguage,
  LANGUAGE_PREFERENCE_CHANGED,
  LANGUAGE_STORAGE_KEY,
  startInterfaceLanguage,
} from './i18n';

const catalogues = {
  en: { 'x.shared': 'Shared', 'x.onlyEnglish': 'Only English', 'x.items_one': '{{count}} item', 'x.items_other': '{{count}} items' },
  'zh-Hans': { 'x.shared': '共享', 'x.simplifiedOnly': '简体' },
  'zh-Hant': { 'x.shared': '共享的' },
  de: { 'x.shared': 'Geteilt' },
  ru: {
    'x.items_one': '{{count}} предмет',
    'x.items_few': '{{count}} предмета',
    'x.items_many': '{{count}} предметов',
    'x.items_other': '{{count}} предмета',
  },
};

describe('resolution', () => {
  it('falls back from Traditional to Simplified Chinese, then to English', () => {
    const { t } = createI18n('zh-Hant', catalogues);
    expect(t('x.shared')).toBe('共享的');
    expect(t('x.simplifiedOnly')).toBe('简体');
    expect(t('x.onlyEnglish')).toBe('Only English');
  });

  it('uses the language part of a code with a region', () => {
    const { t } = createI18n('de-DE', catalogues);
    expect(t('x.shared')).toBe('Geteilt');
    expect(t('x.onlyEnglish')).toBe('Only English');
  });

  it.each([
    ['en', 1, '1 item'],
    ['en', 0, '0 items'],
    ['en', 5, '5 items'],
    ['ru', 1, '1 предмет'],
    ['ru', 3, '3 предмета'],
    ['ru', 5, '5 предметов'],
    ['ru', 21, '21 предмет'],
  ])('chooses the plural form in %s for %d', (language, count, expected) => {
    expect(createI18n(language, catalogues).t('x.items', { count })).toBe(expected);
  });

  it('renders an unknown key as the key, and inserts values without escaping', () => {
    const { t } = createI18n('en');
    expect(t('nothing.here')).toBe('nothing.here');
    expect(t('about.version', { version: '<1.5.19>' })).toBe('v<1.5.19> - Pre Release');
  });

  it('uses the real plural forms of the catalogues', () => {
    expect(createI18n('en').t('dictation.history.words', { count: 1 })).toBe('1 word');
    expect(createI18n('en').t('dictation.history.words', { count: 0 })).toBe('0 words');
    expect(createI18n('ru').t('dictation.history.words', { count: 11 })).toBe('11 слов');
  });
});

describe('detection at start', () => {
  it.each([
    ['the remembered choice', 'fr', ['de-DE'], 'fr'],
    ['the first usable browser language', null, ['xx-YY', 'de-DE', 'en-US'], 'de-DE'],
    ['the browser languages when the remembered one is unusable', 'tlh', ['ja-JP'], 'ja-JP'],
    ['none', null, ['xx'], null],
  ])('takes %s', (_, remembered, browser, expected) => {
    expect(detectLanguage(remembered, browser)).toBe(expected);
  });

  it('shows German for a German browser with nothing stored, and stores the reported code', () => {
    vi.spyOn(navigator, 'languages', 'get').mockReturnValue(['de-DE', 'en']);
    const instance = startInterfaceLanguage();
    expect(instance.t('common.cancel')).toBe('Abbrechen');
    expect(window.localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe('de-DE');
    expect(document.documentElement.lang).toBe('de-DE');
  });
});

describe('changeInterfaceLanguage', () => {
  afterEach(() => {
    document.documentElement.lang = 'en';
  });

  it('stores the code natively first, then switches, remembers it and sets the document language', async () => {
    const core = installFakeCore();
    core.handle('set_language_preference', () => null);
    const announced = vi.fn();
    window.addEventListener(LANGUAGE_PREFERENCE_CHANGED, announced);
    const instance = startInterfaceLanguage();
    await changeInterfaceLanguage(instance, 'zh-Hant', 'abandon');
    expect(core.callsOf('set_language_preference')[0].args).toEqual({ language: 'zh-Hant' });
    expect(instance.language).toBe('zh-Hant');
    expect(instance.t('common.cancel')).toBe('取消');
    expect(window.localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe('zh-Hant');
    expect(document.documentElement.lang).toBe('zh-Hant');
    expect(announced).toHaveBeenCalledOnce();
    window.removeEventListener(LANGUAGE_PREFERENCE_CHANGED, announced);
  });

  it('abandons the change when the native side refuses, or only logs it when asked to go on', async () => {
    const core = installFakeCore();
    core.handle('set_language_preference', () => {
      throw 'Failed to save language preference: database is locked';
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const instance = createI18n('en');
    await expect(changeInterfaceLanguage(instance, 'ko', 'abandon')).rejects.toBe(
      'Failed to save language preference: database is locked',
    );
    expect(instance.language).toBe('en');
    await changeInterfaceLanguage(instance, 'ko', 'continue');
    expect(instance.language).toBe('ko');
  });
});
