// What the user has dictated (history) and the words Velm should always
// spell right (dictionary), both kept in the user's cloud account.
import * as Tabs from '@radix-ui/react-tabs';
import { LogIn, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useNavigate } from 'react-router';
import { listen } from '../../lib/bridge';
import { useCloudCredentials } from '../../app/services';
import { ConfirmDialog } from '../../app/dialogs/ConfirmDialog';
import { DICTATION_SETTINGS_ROUTE, useDictation } from './DictationContext';
import { createDictationService, HISTORY_PAGE, type DictationService } from './dictationService';
import { appBadge, countBadge, durationText, filterHistory, groupByDay, isLongText, mergeNewest, sortedWords, textBlocks, wordCount, type DictionaryEntry, type HistoryItem } from './history';

const NEWEST_AFTER_DONE = 10;

function Unreachable() {
  const { t } = useTranslation();
  return <p className="rounded-lg border border-dashed border-gray-300 p-6 text-center text-sm text-gray-500 dark:border-gray-700">{t('dictation.page.unreachable')}</p>;
}

function ItemCard({ item, isNew, onDelete }: { item: HistoryItem; isNew: boolean; onDelete: () => void }) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  const [open, setOpen] = useState(false);
  const badge = appBadge(item.app_name);
  const long = isLongText(item.corrected_text);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(item.corrected_text);
      setCopied(true);
      setTimeout(() => setCopied(false), 1500);
    } catch (error) {
      console.warn('[dictation] copy failed:', error);
    }
  };
  return (
    <li data-dictation={item.id} className="rounded-lg border border-gray-200 bg-white/80 p-3 dark:border-gray-800 dark:bg-gray-900/60">
      <div className="flex items-center gap-2 text-xs text-gray-500">
        <span className="flex h-[26px] w-[26px] items-center justify-center rounded-md text-xs font-semibold text-white" style={{ background: badge.color }}>
          {badge.letter}
        </span>
        <span className="font-medium text-gray-800 dark:text-gray-100">{item.app_name?.trim() || t('dictation.page.unknownApp')}</span>
        <span>{isNew ? t('dictation.page.justNow') : new Date(item.created_at).toLocaleTimeString([], { hour: 'numeric', minute: '2-digit' })}</span>
        <span>{durationText(item.duration_ms)}</span>
        <span>{t('dictation.history.words', { count: wordCount(item.corrected_text) })}</span>
        <span className="ml-auto flex gap-2">
          <button type="button" className="hover:text-indigo-600" onClick={copy}>
            {copied ? t('dictation.page.copied') : t('dictation.page.copy')}
          </button>
          <button type="button" aria-label={t('dictation.page.delete')} className="hover:text-red-600" onClick={onDelete}>
            <Trash2 size={13} />
          </button>
        </span>
      </div>
      <div className={`relative mt-2 text-sm text-gray-800 dark:text-gray-100 ${long && !open ? 'h-[68px] overflow-hidden' : ''}`}>
        {textBlocks(item.corrected_text).map((block, i) =>
          block.kind === 'paragraph' ? (
            <p key={i} className="mb-1">
              {block.text}
            </p>
          ) : (
            <ol key={i} className="mb-1 list-decimal pl-5">
              {block.items.map((entry, j) => (
                <li key={j}>{entry}</li>
              ))}
            </ol>
          ),
        )}
        {long && !open && <span className="pointer-events-none absolute inset-x-0 bottom-0 h-6 bg-gradient-to-t from-white dark:from-gray-900" />}
      </div>
      {long && (
        <button type="button" className="mt-1 text-xs text-indigo-600 hover:underline" onClick={() => setOpen(!open)}>
          {open ? t('dictation.page.showLess') : t('dictation.page.showMore')}
        </button>
      )}
    </li>
  );
}

function HistoryTab({ service, onCount }: { service: DictationService; onCount: (n: number) => void }) {
  const { t, i18n } = useTranslation();
  const [items, setItems] = useState<HistoryItem[]>([]);
  const [fresh, setFresh] = useState<Set<string>>(new Set());
  const [more, setMore] = useState<{ has: boolean; next: number | null }>({ has: false, next: null });
  const [state, setState] = useState<'loading' | 'ready' | 'failed'>('loading');
  const [query, setQuery] = useState('');
  const [loadingMore, setLoadingMore] = useState(false);
  const [asking, setAsking] = useState(false);
  const [clearing, setClearing] = useState(false);

  const loadFirst = useCallback(async () => {
    try {
      const page = await service.history();
      setItems(page.items);
      setMore({ has: page.has_more, next: page.next_offset });
      setState('ready');
    } catch {
      setState('failed');
    }
  }, [service]);
  useEffect(() => {
    void loadFirst();
    const pending = listen('dictation-done', () => {
      service
        .history(NEWEST_AFTER_DONE, 0)
        .then((page) =>
          setItems((listed) => {
            const merged = mergeNewest(listed, page.items);
            setFresh((known) => new Set([...known, ...merged.added]));
            return merged.items;
          }),
        )
        .catch((error: unknown) => console.warn('[dictation] newest fetch failed:', error));
    });
    return () => void pending.then((unlisten) => unlisten()).catch(() => {});
  }, [loadFirst, service]);
  useEffect(() => onCount(items.length), [items.length, onCount]);

  const older = async () => {
    if (loadingMore || more.next === null) return;
    setLoadingMore(true);
    try {
      const page = await service.history(HISTORY_PAGE, more.next);
      setItems((listed) => {
        const known = new Set(listed.map((i) => i.id));
        return [...listed, ...page.items.filter((i) => !known.has(i.id))];
      });
      setMore({ has: page.has_more, next: page.next_offset });
    } catch (error) {
      console.warn('[dictation] older fetch failed:', error);
    } finally {
      setLoadingMore(false);
    }
  };
  const remove = async (id: string) => {
    const before = items;
    setItems(items.filter((i) => i.id !== id));
    try {
      await service.deleteHistoryItem(id);
    } catch (error) {
      console.warn('[dictation] delete failed:', error);
      setItems(before);
    }
  };
  const clearAll = async () => {
    setAsking(false);
    setClearing(true);
    try {
      await service.clearHistory();
      setItems([]);
    } catch (error) {
      console.warn('[dictation] clear all failed:', error);
    } finally {
      setClearing(false);
      void loadFirst();
    }
  };

  if (state === 'loading') return <p className="text-sm text-gray-500">{t('schoolMode.loading')}</p>;
  if (state === 'failed') return <Unreachable />;
  const shown = filterHistory(items, query);
  const today = new Date();
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  const header = (day: Date) =>
    day.toDateString() === today.toDateString()
      ? t('dictation.page.today')
      : day.toDateString() === yesterday.toDateString()
        ? t('dictation.page.yesterday')
        : day.toLocaleDateString(i18n.language, { month: 'long', day: 'numeric', year: 'numeric' });
  return (
    <div className="flex flex-col gap-3">
      <div className="flex gap-2">
        <input
          className="flex-1 rounded-md border border-gray-200 px-3 py-1.5 text-sm dark:border-gray-700 dark:bg-gray-900"
          placeholder={t('dictation.page.search')}
          aria-label={t('dictation.page.search')}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
        />
        {items.length > 0 && (
          <button type="button" disabled={clearing} className="text-sm text-red-600 hover:underline" onClick={() => setAsking(true)}>
            {clearing ? t('dictation.page.processing') : t('dictation.page.clearAll')}
          </button>
        )}
      </div>
      {shown.length === 0 ? (
        <p className="py-8 text-center text-sm text-gray-500">{query.trim() ? t('dictation.page.noMatch', { query: query.trim() }) : t('dictation.page.empty')}</p>
      ) : (
        groupByDay(shown).map((group) => (
          <section key={group.key}>
            <h3 className="mb-1 text-xs font-semibold uppercase tracking-wide text-gray-500">{header(group.day)}</h3>
            <ul className="flex flex-col gap-2">
              {group.items.map((item) => (
                <ItemCard key={item.id} item={item} isNew={fresh.has(item.id)} onDelete={() => void remove(item.id)} />
              ))}
            </ul>
          </section>
        ))
      )}
      {more.has && !query.trim() && (
        <button type="button" className="self-center text-sm text-indigo-600 hover:underline" onClick={older}>
          {loadingMore ? t('schoolMode.loading') : t('dictation.page.older')}
        </button>
      )}
      <ConfirmDialog open={asking} heading={t('dictation.page.clearAll')} text={t('dictation.page.clearConfirm')} onConfirm={() => void clearAll()} onCancel={() => setAsking(false)} />
    </div>
  );
}

function DictionaryTab({ service, onCount }: { service: DictationService; onCount: (n: number) => void }) {
  const { t } = useTranslation();
  const [entries, setEntries] = useState<DictionaryEntry[]>([]);
  const [state, setState] = useState<'loading' | 'ready'>('loading');
  const [unreachable, setUnreachable] = useState(false);
  const [draft, setDraft] = useState('');
  const [filter, setFilter] = useState('');
  useEffect(() => {
    service
      .dictionary()
      .then((list) => setEntries(list.filter((e) => !e.deleted_at)))
      .catch(() => setUnreachable(true))
      .finally(() => setState('ready'));
  }, [service]);
  useEffect(() => onCount(entries.length), [entries.length, onCount]);

  const add = async () => {
    const word = draft.trim();
    setDraft('');
    if (!word) return;
    try {
      const made = await service.addWord(word);
      if (made) setEntries((list) => [made, ...list.filter((e) => e.word.toLowerCase() !== made.word.toLowerCase())]);
    } catch (error) {
      console.warn('[dictation] add word failed:', error);
      setUnreachable(true);
    }
  };
  const remove = async (id: string) => {
    const before = entries;
    setEntries(entries.filter((e) => e.id !== id));
    try {
      await service.deleteEntry(id);
    } catch (error) {
      console.warn('[dictation] delete entry failed:', error);
      setEntries(before);
    }
  };

  if (state === 'loading') return <p className="text-sm text-gray-500">{t('schoolMode.loading')}</p>;
  if (unreachable && entries.length === 0) return <Unreachable />;
  const q = filter.trim().toLowerCase();
  const words = sortedWords(entries).filter((e) => !q || e.word.toLowerCase().includes(q) || (e.replacement ?? '').toLowerCase().includes(q));
  const learned = entries.filter((e) => e.source === 'learned');
  const field = 'rounded-md border border-gray-200 px-3 py-1.5 text-sm dark:border-gray-700 dark:bg-gray-900';
  return (
    <div className="flex flex-col gap-5">
      <section>
        <h3 className="mb-2 flex items-center gap-2 text-sm font-medium text-gray-800 dark:text-gray-100">
          {t('dictation.page.personal')}
          <span className="rounded-full bg-gray-100 px-2 text-xs text-gray-600 dark:bg-gray-800">{t('dictation.history.words', { count: sortedWords(entries).length })}</span>
        </h3>
        <div className="mb-2 flex gap-2">
          <input className={`${field} flex-1`} placeholder={t('dictation.page.addWord')} aria-label={t('dictation.page.addWord')} value={draft} onChange={(e) => setDraft(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && void add()} />
          <input className={field} placeholder={t('dictation.page.filter')} aria-label={t('dictation.page.filter')} value={filter} onChange={(e) => setFilter(e.target.value)} />
        </div>
        {words.length === 0 ? (
          <p className="text-sm text-gray-500">{q ? t('dictation.page.noWordsMatch', { query: filter.trim() }) : t('dictation.page.noWords')}</p>
        ) : (
          <ul className="flex flex-wrap gap-1.5">
            {words.map((e) => (
              <li key={e.id} data-word={e.word} title={e.replacement ? `→ ${e.replacement}` : undefined} className="flex items-center gap-1 rounded-full bg-indigo-50 px-2.5 py-1 text-sm text-indigo-900 dark:bg-indigo-950/40 dark:text-indigo-100">
                {e.word}
                <button type="button" aria-label={t('dictation.page.delete')} className="text-indigo-400 hover:text-red-600" onClick={() => void remove(e.id)}>
                  ×
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      <section>
        <h3 className="mb-2 flex items-center gap-2 text-sm font-medium text-gray-800 dark:text-gray-100">
          {t('dictation.page.learned')}
          <span className="rounded bg-gray-100 px-1.5 text-[10px] font-semibold text-gray-600 dark:bg-gray-800">AUTO</span>
        </h3>
        {learned.length === 0 ? (
          <p className="text-sm text-gray-500">{t('dictation.page.noLearned')}</p>
        ) : (
          <ul className="flex flex-col gap-1">
            {learned.map((e) => (
              <li key={e.id} className="flex items-center gap-2 text-sm">
                <span className="font-medium">{e.replacement?.trim() || e.word}</span>
                <span className="text-xs text-gray-500">
                  {t('dictation.page.correctedFrom', { word: e.word, date: new Date(e.created_at).toLocaleDateString('en-US', { month: 'short', day: 'numeric' }) })}
                </span>
                <button type="button" className="ml-auto text-xs text-gray-500 hover:text-red-600" onClick={() => void remove(e.id)}>
                  {t('dictation.page.forget')}
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      <Link to={DICTATION_SETTINGS_ROUTE} className="text-sm text-indigo-600 hover:underline">
        {t('dictation.page.settingsLink')}
      </Link>
    </div>
  );
}

export default function DictationPage({ service: given }: { service?: DictationService }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { loading, visible } = useDictation();
  const signedIn = !!useCloudCredentials();
  const service = useMemo(() => given ?? createDictationService(), [given]);
  const [counts, setCounts] = useState<{ history: number | null; dictionary: number | null }>({ history: null, dictionary: null });
  const setHistoryCount = useCallback((n: number) => setCounts((c) => ({ ...c, history: n })), []);
  const setDictionaryCount = useCallback((n: number) => setCounts((c) => ({ ...c, dictionary: n })), []);
  useEffect(() => {
    if (!loading && !visible) navigate('/', { replace: true });
  }, [loading, visible, navigate]);
  if (loading || !visible) return null;
  const badge = (n: number | null) => n !== null && <span className="ml-1.5 rounded-full bg-gray-100 px-1.5 text-xs text-gray-600 dark:bg-gray-800">{countBadge(n)}</span>;
  const tab = 'rounded-md px-3 py-1.5 text-sm data-[state=active]:bg-indigo-600 data-[state=active]:text-white';
  return (
    <section data-page="dictation" className="mx-auto max-w-3xl px-8 pb-16 pt-12">
      <h1 className="text-2xl font-semibold text-gray-900 dark:text-gray-100">{t('dictation.title')}</h1>
      <p className="mb-6 text-sm text-gray-500">{t('dictation.page.subtitle')}</p>
      {!signedIn ? (
        <div className="flex flex-col items-center gap-2 rounded-lg border border-dashed border-gray-300 p-8 text-center text-sm text-gray-500 dark:border-gray-700">
          <LogIn size={20} aria-hidden />
          {t('dictation.page.signInNeeded')}
        </div>
      ) : (
        <Tabs.Root defaultValue="history">
          <Tabs.List className="mb-4 flex gap-1">
            <Tabs.Trigger value="history" className={tab}>
              {t('dictation.page.history')}
              {badge(counts.history)}
            </Tabs.Trigger>
            <Tabs.Trigger value="dictionary" className={tab}>
              {t('dictation.page.dictionary')}
              {badge(counts.dictionary)}
            </Tabs.Trigger>
          </Tabs.List>
          <Tabs.Content value="history">
            <HistoryTab service={service} onCount={setHistoryCount} />
          </Tabs.Content>
          <Tabs.Content value="dictionary">
            <DictionaryTab service={service} onCount={setDictionaryCount} />
          </Tabs.Content>
        </Tabs.Root>
      )}
    </section>
  );
}
