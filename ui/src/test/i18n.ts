// The real catalogues in English, for tests of texts.
import { createI18n } from '../i18n/i18n';

export const englishI18n = () => createI18n('en');
export const englishT = () => englishI18n().t;
