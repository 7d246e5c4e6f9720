// The task list across all meetings: add, complete, prioritise, date and
// delete items, filter and sort them, and the daily briefing above the list.
import { CheckCircle2, Loader2, Search, X } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router';
import { showFailure } from '../../lib/bridge';
import { useMeetingTitles } from '../../app/services';
import { useActionItems } from './ActionItemsContext';
import { ActionItemTableRow, TABLE_COLUMNS } from './ActionItemTableRow';
import { DailyBriefingCard } from './briefing/DailyBriefingCard';
import { clock } from './controls';
import { Menu } from './Menu';
import {
  DEFAULT_FILTERS,
  filterItems,
  filtersActive,
  filtersFromQuery,
  sortItems,
  type DueFilter,
  type ListFilters,
  type PriorityFilter,
  type SortKey,
  type StatusFilter,
} from './model';

const SORT_KEYS: readonly SortKey[] = ['priority', 'due-date', 'newest', 'oldest', 'meeting'];
const STATUSES: readonly StatusFilter[] = ['open', 'completed', 'all'];
const PRIORITIES: readonly PriorityFilter[] = ['all', 'high', 'medium', 'low'];
const DUES: readonly DueFilter[] = ['all', 'overdue', 'due-today', 'due-soon', 'has-due-date', 'no-due-date'];

/** The route query, read once when the page opens, then removed from the address. */
function useInitialQuery(): { filters: Partial<ListFilters>; restoreBriefing: boolean } {
  const [params, setParams] = useSearchParams();
  const [initial] = useState(() => ({
    filters: filtersFromQuery(params.get('filter')) ?? {},
    restoreBriefing: params.get('briefing') === 'restore',
  }));
  useEffect(() => {
    if (params.has('filter') || params.has('briefing')) {
      const rest = new URLSearchParams(params);
      rest.delete('filter');
      rest.delete('briefing');
      setParams(rest, { replace: true });
    }
    // Only on opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return initial;
}

export default function ActionItemsPage() {
  const { t } = useTranslation();
  const { items, openCount, isLoading, api, reload } = useActionItems();
  const titles = useMeetingTitles();
  const initial = useInitialQuery();
  const [filters, setFilters] = useState<ListFilters>({ ...DEFAULT_FILTERS, ...initial.filters });
  const [sort, setSort] = useState<SortKey>('priority');
  const [draft, setDraft] = useState('');

  const titleOf = useMemo(() => (id: string | null) => (id && titles.has(id) ? (titles.get(id) ?? '') : undefined), [titles]);
  const shown = useMemo(
    () => sortItems(filterItems(items, filters, clock.now(), titleOf), sort, titleOf),
    [items, filters, sort, titleOf],
  );
  const completedCount = items.filter((item) => item.isCompleted).length;
  const set = <K extends keyof ListFilters>(key: K, value: ListFilters[K]) => setFilters((f) => ({ ...f, [key]: value }));
  const clearFilters = () => {
    setFilters(DEFAULT_FILTERS);
    setSort('priority');
  };

  const add = async () => {
    const text = draft.trim();
    if (!text) return;
    try {
      await api.add(text, null);
      setDraft('');
      await reload();
    } catch (error) {
      console.warn('Failed to add action item:', error);
      showFailure(t('actionItems.addFailed'), error);
    }
  };

  if (isLoading)
    return (
      <section data-page="action-items" className="flex h-full items-center justify-center" aria-busy>
        <Loader2 className="animate-spin text-gray-400" aria-label={t('actionItems.loading')} />
      </section>
    );

  const label = (prefix: string, value: string) => t(`actionItems.${prefix}.${value}`);
  return (
    <section data-page="action-items" className="mx-auto max-w-5xl px-8 pb-16 pt-12">
      <header className="mb-6 flex items-baseline gap-3">
        <h1 className="text-2xl font-semibold text-gray-900 dark:text-gray-100">{t('actionItems.title')}</h1>
        {items.length > 0 && (
          <span data-counts className="text-sm text-gray-500">
            {t('actionItems.openCount', { count: openCount })} · {t('actionItems.completedCount', { count: completedCount })}
          </span>
        )}
      </header>

      <div className="relative mb-4">
        <input
          value={draft}
          onChange={(event) => setDraft(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') void add();
          }}
          placeholder={t('actionItems.addPlaceholder')}
          aria-label={t('actionItems.addPlaceholder')}
          className="w-full rounded-lg border border-gray-200 bg-white px-3 py-2 pr-8 text-sm dark:border-gray-700 dark:bg-gray-900 dark:text-gray-100"
        />
        {draft && (
          <button type="button" aria-label={t('actionItems.clearField')} className="absolute right-2 top-2.5 text-gray-400" onClick={() => setDraft('')}>
            <X size={14} />
          </button>
        )}
      </div>

      <DailyBriefingCard restore={initial.restoreBriefing} />

      {items.length > 0 && (
        <div data-toolbar className="mb-3 flex flex-wrap items-center gap-2">
          <div className="relative">
            <Search size={14} className="absolute left-2 top-2.5 text-gray-400" aria-hidden />
            <input
              value={filters.search}
              onChange={(event) => set('search', event.target.value)}
              placeholder={t('actionItems.searchPlaceholder')}
              aria-label={t('actionItems.searchPlaceholder')}
              className="rounded-md border border-gray-200 bg-white py-1.5 pl-7 pr-7 text-sm dark:border-gray-700 dark:bg-gray-900 dark:text-gray-100"
            />
            {filters.search && (
              <button type="button" aria-label={t('actionItems.clearSearch')} className="absolute right-2 top-2.5 text-gray-400" onClick={() => set('search', '')}>
                <X size={14} />
              </button>
            )}
          </div>
          <Menu name="sort" label={label('sort', sort)} value={sort} onChange={setSort} options={SORT_KEYS.map((v) => ({ value: v, label: label('sort', v) }))} />
          <Menu
            name="status"
            label={label('status', filters.status)}
            value={filters.status}
            onChange={(v) => set('status', v)}
            options={STATUSES.map((v) => ({ value: v, label: label('status', v) }))}
          />
          <Menu
            name="priority"
            label={filters.priority === 'all' ? t('actionItems.priorityMenu') : label('priorityFilter', filters.priority)}
            value={filters.priority}
            onChange={(v) => set('priority', v)}
            options={PRIORITIES.map((v) => ({ value: v, label: label('priorityFilter', v) }))}
          />
          <Menu
            name="due"
            label={filters.due === 'all' ? t('actionItems.dueMenu') : label('dueFilter', filters.due)}
            value={filters.due}
            onChange={(v) => set('due', v)}
            options={DUES.map((v) => ({ value: v, label: label('dueFilter', v) }))}
          />
          {filtersActive(filters) && (
            <button type="button" className="text-sm text-indigo-600 hover:underline" onClick={clearFilters}>
              {t('actionItems.clearFilters')}
            </button>
          )}
        </div>
      )}

      {items.length === 0 ? (
        <div data-empty className="flex flex-col items-center gap-2 py-16 text-center">
          <CheckCircle2 className="text-green-500" size={32} aria-hidden />
          <h2 className="text-lg font-medium text-gray-800 dark:text-gray-100">{t('actionItems.allClear')}</h2>
          <p className="max-w-md text-sm text-gray-500">{t('actionItems.emptyText')}</p>
        </div>
      ) : shown.length === 0 ? (
        <div data-no-match className="flex flex-col items-center gap-2 py-12 text-center">
          <p className="text-sm text-gray-500">{t('actionItems.noMatch')}</p>
          <button type="button" className="text-sm text-indigo-600 hover:underline" onClick={clearFilters}>
            {t('actionItems.clearFilters')}
          </button>
        </div>
      ) : (
        <div role="table" className="rounded-lg border border-gray-200 bg-white/80 dark:border-gray-800 dark:bg-gray-900/60">
          <div
            role="row"
            className="grid gap-2 border-b border-gray-200 px-2 py-1.5 text-xs font-medium uppercase tracking-wide text-gray-500 dark:border-gray-800"
            style={{ gridTemplateColumns: TABLE_COLUMNS }}
          >
            <span />
            <span />
            <span role="columnheader">{t('actionItems.column.item')}</span>
            <span role="columnheader">{t('actionItems.column.meeting')}</span>
            <span role="columnheader">{t('actionItems.column.due')}</span>
            <span role="columnheader">{t('actionItems.column.added')}</span>
            <span role="columnheader">{t('actionItems.column.priority')}</span>
            <span />
          </div>
          {shown.map((item, index) => (
            <ActionItemTableRow
              key={item.id}
              item={item}
              index={index}
              meetingTitle={item.meetingId && titles.has(item.meetingId) ? titles.get(item.meetingId) : undefined}
              api={api}
              reload={reload}
            />
          ))}
        </div>
      )}
    </section>
  );
}
