// All eleven message catalogues, part of the main bundle.
import de from './de.json';
import en from './en.json';
import es from './es.json';
import fr from './fr.json';
import it from './it.json';
import ja from './ja.json';
import ko from './ko.json';
import pt from './pt.json';
import ru from './ru.json';
import zhHans from './zh-Hans.json';
import zhHant from './zh-Hant.json';

export type Catalogue = Record<string, string>;

export const CATALOGUES: Record<string, Catalogue> = {
  en,
  es,
  fr,
  de,
  pt,
  it,
  ru,
  'zh-Hans': zhHans,
  'zh-Hant': zhHant,
  ja,
  ko,
};
