// Trigger words the dictation service expands into longer texts, kept in the
// user's cloud account: the list, a delete per snippet and a form to add one.
import { X } from 'lucide-react';
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { DictationService } from '../../dictation/dictationService';
import { restored, withSnippet, type Snippet } from '../../dictation/styles';
import { Card, inputClass, primaryButtonClass } from '../controls';
import { CloudNotice } from './CloudNotice';
import { useCloudList } from './useCloudList';

export function SnippetsCard({ service }: { service: DictationService }) {
  const { t } = useTranslation();
  const load = useCallback(async () => (await service.snippets()).filter((s) => !s.deleted_at), [service]);
  const { list: snippets, setList: setSnippets, loading, unreachable, setUnreachable } = useCloudList(load, '[dictation] load snippets failed:');
  const [trigger, setTrigger] = useState('');
  const [expansion, setExpansion] = useState('');
  const [adding, setAdding] = useState(false);

  const canAdd = !adding && trigger.trim() !== '' && expansion.trim() !== '';
  const add = async () => {
    if (!canAdd) return;
    setAdding(true);
    try {
      const made = await service.addSnippet(trigger, expansion);
      if (made) setSnippets((list) => withSnippet(list, made));
      setTrigger('');
      setExpansion('');
    } catch (error) {
      console.warn('[dictation] add snippet failed:', error);
      setUnreachable(true);
    } finally {
      setAdding(false);
    }
  };
  const remove = async (snippet: Snippet) => {
    const index = snippets.findIndex((s) => s.id === snippet.id);
    setSnippets((list) => list.filter((s) => s.id !== snippet.id));
    try {
      await service.deleteSnippet(snippet.id);
    } catch (error) {
      console.warn('[dictation] delete snippet failed:', error);
      setSnippets((list) => restored(list, snippet, index));
    }
  };

  return (
    <Card title={t('settings.dictation.snippetsTitle')} description={t('settings.dictation.snippetsDescription')}>
      {unreachable ? <CloudNotice /> : null}
      {loading ? (
        <p className="text-sm text-gray-600">{t('settings.general.loadingShort')}</p>
      ) : snippets.length === 0 ? (
        <p className="text-sm text-gray-600 dark:text-gray-400">{t('settings.dictation.noSnippets')}</p>
      ) : (
        <ul className="divide-y divide-gray-100 rounded-md border border-gray-200 dark:divide-gray-800 dark:border-gray-700">
          {snippets.map((snippet) => (
            <li key={snippet.id} data-snippet={snippet.trigger} className="flex items-center gap-3 px-3 py-2 text-sm">
              <span className="shrink-0 font-medium text-gray-900 dark:text-gray-100">“{snippet.trigger}”</span>
              <span className="min-w-0 flex-1 truncate text-gray-600 dark:text-gray-400" title={snippet.replacement}>
                {snippet.replacement}
              </span>
              <button
                type="button"
                aria-label={`${t('settings.dictation.deleteSnippet')}: ${snippet.trigger}`}
                className="text-gray-400 hover:text-red-600"
                onClick={() => void remove(snippet)}
              >
                <X className="h-4 w-4" aria-hidden />
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="flex flex-wrap gap-2 sm:flex-nowrap">
        <input
          className={`${inputClass} sm:w-40`}
          placeholder={t('settings.dictation.trigger')}
          aria-label={t('settings.dictation.trigger')}
          value={trigger}
          onChange={(e) => setTrigger(e.target.value)}
        />
        <input
          className={inputClass}
          placeholder={t('settings.dictation.expandsTo')}
          aria-label={t('settings.dictation.expandsTo')}
          value={expansion}
          onChange={(e) => setExpansion(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            e.preventDefault();
            void add();
          }}
        />
        <button type="button" className={primaryButtonClass} disabled={!canAdd} onClick={() => void add()}>
          {t('settings.dictation.create')}
        </button>
      </div>
    </Card>
  );
}
