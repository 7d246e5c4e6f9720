// The custom dictionary: add, search, edit, delete and bulk import, each
// change stored at once in the cleaning configuration.
import { Pencil, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { emit } from '../../../lib/bridge';
import { getServices } from '../../../lib/cloud/hybridServices';
import { DEFAULT_CLEANING_CONFIG } from '../../../lib/commands/recordingSettings';
import { buttonClass, inputClass, logError, primaryButtonClass } from '../controls';
import { DICTIONARY_APPLIED, DICTIONARY_MAX, entryLine, hasWord, importText, matchesSearch, parseLines, type DictionaryEntry } from './dictionary';

export const CLEANING_CONFIG_CHANGED = 'cleaning-config-changed';

async function storeDictionary(entries: readonly DictionaryEntry[]): Promise<void> {
  try {
    const config = await getServices().cleaning.config().catch(() => DEFAULT_CLEANING_CONFIG);
    await getServices().cleaning.saveConfig({ ...config, dictionary: entries.map(entryLine) });
    await emit(CLEANING_CONFIG_CHANGED);
  } catch (error) {
    logError('Failed to save dictionary:', error);
  }
}

export function DictionaryEditor() {
  const { t } = useTranslation();
  const [entries, setEntries] = useState<DictionaryEntry[]>([]);
  const [word, setWord] = useState('');
  const [correction, setCorrection] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<{ index: number; word: string; correction: string } | null>(null);
  const [bulk, setBulk] = useState('');
  const [imported, setImported] = useState<{ added: number; skipped: number } | null>(null);

  useEffect(() => {
    getServices().cleaning.config().then((config) => setEntries(parseLines(config.dictionary ?? [])), () => {});
  }, []);

  const change = (next: DictionaryEntry[]) => {
    setEntries(next);
    void storeDictionary(next);
  };
  const full = entries.length >= DICTIONARY_MAX;
  const duplicate = t('settings.dictionary.duplicate');

  const add = () => {
    const w = word.trim();
    if (!w || full) return;
    if (hasWord(entries, w)) return setProblem(duplicate);
    const c = correction.trim();
    change([...entries, c ? { word: w, correction: c } : { word: w }]);
    setWord('');
    setCorrection('');
    setProblem(null);
  };

  const saveEdit = () => {
    if (!editing) return;
    const w = editing.word.trim();
    if (!w) return;
    if (hasWord(entries, w, editing.index)) return setProblem(duplicate);
    const c = editing.correction.trim();
    change(entries.map((entry, i) => (i === editing.index ? (c ? { word: w, correction: c } : { word: w }) : entry)));
    setEditing(null);
    setProblem(null);
  };

  const runImport = () => {
    const result = importText(entries, bulk);
    change(result.entries);
    setImported({ added: result.added, skipped: result.skipped });
    setBulk('');
  };

  const onEnter = (action: () => void) => (event: React.KeyboardEvent) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      action();
    }
  };
  const shown = entries.map((entry, index) => ({ entry, index })).filter(({ entry }) => matchesSearch(entry, search));

  return (
    <div className="space-y-3" data-dictionary>
      <div className="flex items-baseline justify-between">
        <h3 className="text-base font-semibold">{t('settings.dictionary.title')}</h3>
        <span className="text-sm text-gray-600">{t('settings.dictionary.count', { current: entries.length, max: DICTIONARY_MAX })}</span>
      </div>
      <p className="text-sm text-gray-600 dark:text-gray-400">{t('settings.dictionary.description')}</p>
      {entries.length > DICTIONARY_APPLIED ? <p className="text-sm text-yellow-800">{t('settings.dictionary.appliedNote', { count: DICTIONARY_APPLIED })}</p> : null}
      <div className="flex gap-2">
        <input className={inputClass} aria-label={t('dictionarySettings.wordPlaceholder')} placeholder={t('dictionarySettings.wordPlaceholder')} value={word} disabled={full} onChange={(e) => setWord(e.target.value)} onKeyDown={onEnter(add)} />
        <input className={inputClass} aria-label={t('settings.dictionary.correction')} placeholder={t('settings.dictionary.correction')} value={correction} disabled={full} onChange={(e) => setCorrection(e.target.value)} onKeyDown={onEnter(add)} />
        <button type="button" className={primaryButtonClass} disabled={full || !word.trim()} onClick={add}>
          {t('settings.dictionary.add')}
        </button>
      </div>
      {problem ? <p className="text-sm text-red-600">{problem}</p> : null}
      {full ? <p className="text-sm text-yellow-800">{t('settings.dictionary.full')}</p> : null}
      {entries.length > 0 ? (
        <input className={inputClass} aria-label={t('settings.dictionary.search')} placeholder={t('settings.dictionary.search')} value={search} onChange={(e) => setSearch(e.target.value)} />
      ) : null}
      {entries.length === 0 ? (
        <div className="rounded-md border border-dashed border-gray-300 p-4 text-center text-sm">
          <div className="font-medium">{t('settings.dictionary.empty')}</div>
          <div className="text-gray-600">{t('dictionarySettings.emptyBody')}</div>
        </div>
      ) : shown.length === 0 ? (
        <p className="text-sm text-gray-600">{t('settings.dictionary.noMatch')}</p>
      ) : (
        <ul className="divide-y divide-gray-200 rounded-md border border-gray-200 dark:divide-gray-700 dark:border-gray-700">
          {shown.map(({ entry, index }) =>
            editing?.index === index ? (
              <li key={index} className="flex gap-2 p-2">
                <input
                  className={inputClass}
                  aria-label={t('dictionarySettings.wordPlaceholder')}
                  value={editing.word}
                  autoFocus
                  onChange={(e) => setEditing({ ...editing, word: e.target.value })}
                  onKeyDown={(e) => (e.key === 'Escape' ? setEditing(null) : onEnter(saveEdit)(e))}
                />
                <input
                  className={inputClass}
                  aria-label={t('settings.dictionary.correction')}
                  value={editing.correction}
                  onChange={(e) => setEditing({ ...editing, correction: e.target.value })}
                  onKeyDown={(e) => (e.key === 'Escape' ? setEditing(null) : onEnter(saveEdit)(e))}
                />
              </li>
            ) : (
              <li key={index} className="flex items-center gap-2 px-3 py-2 text-sm">
                <span className="flex-1">
                  {entry.word}
                  {entry.correction ? <span className="text-gray-500"> → {entry.correction}</span> : null}
                </span>
                <button type="button" aria-label={t('settings.dictionary.edit')} onClick={() => setEditing({ index, word: entry.word, correction: entry.correction ?? '' })}>
                  <Pencil className="h-4 w-4" aria-hidden />
                </button>
                <button type="button" aria-label={t('settings.dictionary.delete')} onClick={() => change(entries.filter((_, i) => i !== index))}>
                  <Trash2 className="h-4 w-4" aria-hidden />
                </button>
              </li>
            ),
          )}
        </ul>
      )}
      <div>
        <div className="text-sm font-medium">{t('settings.dictionary.bulkTitle')}</div>
        <p className="text-sm text-gray-600 dark:text-gray-400">{t('settings.dictionary.bulkHelp')}</p>
        <textarea rows={4} className={`${inputClass} mt-1`} aria-label={t('settings.dictionary.bulkTitle')} disabled={full} value={bulk} onChange={(e) => setBulk(e.target.value)} />
        <div className="mt-1 flex items-center gap-3">
          <button type="button" className={buttonClass} disabled={full || !bulk.trim()} onClick={runImport}>
            {t('settings.dictionary.import')}
          </button>
          {imported ? <span className="text-sm">{t('settings.dictionary.importResult', imported)}</span> : null}
        </div>
      </div>
    </div>
  );
}
