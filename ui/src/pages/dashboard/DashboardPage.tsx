// The start page: search, four statistics cards, the recent meetings, the
// open action items, the product update feed, and a slot for the briefing.
import { Search } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { toSearchHit } from '../../app/sidebar/services';
import { invoke, logFailure } from '../../lib/bridge';
import { toDashboardStats, toMeetingListEntry, type DashboardStats, type MeetingListEntry } from '../../lib/bridge/records';
import { allActionItems, openActionItemCount, toggleActionItem, type ActionItemRecord } from '../../lib/commands/meeting';
import { countBadge, filterAndOrderItems, listDuration, recordingHours, type ItemFilter } from './dashboardFormat';
import { DailyBriefingCard } from '../action-items/briefing/DailyBriefingCard';
import { useOptionalActionItems } from '../action-items/ActionItemsContext';
import { FoldersPanel } from './FoldersPanel';
import { UpdateFeed } from './UpdateFeed';

const SHOWN_ITEMS = 7;

export default function DashboardPage() {
  const { t } = useTranslation();
  // The briefing card needs the main window's action-item state.
  const actionItems = useOptionalActionItems();
  const [stats, setStats] = useState<DashboardStats | null>(null);
  const [statsLoading, setStatsLoading] = useState(true);
  const [meetings, setMeetings] = useState<MeetingListEntry[]>([]);

  const loadMeetings = useCallback(() => {
    invoke<Record<string, unknown>[]>('api_get_meetings').then(
      (list) => setMeetings(list.map(toMeetingListEntry)),
      (e) => logFailure('[Dashboard]', 'Failed to load meetings', e),
    );
  }, []);

  useEffect(() => {
    invoke<Record<string, unknown>>('api_get_dashboard_stats').then(
      (raw) => setStats(toDashboardStats(raw)),
      (e) => logFailure('[Dashboard]', 'Failed to load stats', e),
    ).finally(() => setStatsLoading(false));
    loadMeetings();
  }, [loadMeetings]);

  const cards: [string, string][] = [
    ['dashboard.stats.totalMeetings', String(stats?.totalMeetings ?? 0)],
    ['dashboard.stats.thisWeek', String(stats?.meetingsThisWeek ?? 0)],
    ['dashboard.stats.thisMonth', String(stats?.meetingsThisMonth ?? 0)],
    ['dashboard.stats.recordingHours', recordingHours(stats?.totalRecordingHours ?? 0)],
  ];

  return (
    <section data-page="dashboard" className="h-full overflow-y-auto px-8 py-8">
      <header className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold text-gray-900 dark:text-gray-100">{t('dashboard.title')}</h1>
          <p className="text-sm text-gray-500">{t('dashboard.subtitle')}</p>
        </div>
        <MeetingSearch meetings={meetings} />
      </header>
      <div data-testid="dashboard-stats" className="mt-6 grid grid-cols-4 gap-4">
        {cards.map(([key, value], i) => (
          <div
            key={key}
            className="animate-[fadeUp_0.3s_ease-out_both] rounded-lg border border-gray-200 p-4"
            style={{ animationDelay: `${i * 80}ms` }}
          >
            <p className="text-xs text-gray-500">{t(key)}</p>
            <p data-stat={key} className="text-2xl font-semibold">
              {statsLoading ? <span className="inline-block h-6 w-10 animate-pulse rounded bg-gray-200" /> : value}
            </p>
          </div>
        ))}
      </div>
      <div data-slot="briefing" className="mt-6">
        {actionItems && <DailyBriefingCard />}
      </div>
      <div className="mt-6 grid grid-cols-3 gap-6">
        <div className="col-span-2 space-y-6">
          <RecentMeetings meetings={meetings} />
          <FoldersPanel meetings={meetings} onMeetingsChanged={loadMeetings} />
        </div>
        <ActionItemsCard meetings={meetings} />
      </div>
      <UpdateFeed />
    </section>
  );
}

function formatWhen(createdAt: string, locale: string) {
  const date = new Date(createdAt);
  return Number.isNaN(date.getTime())
    ? createdAt
    : date.toLocaleString(locale, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

function RecentMeetings({ meetings }: { meetings: MeetingListEntry[] }) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const recent = meetings.slice(0, 5);
  return (
    <section data-testid="recent-meetings" className="rounded-lg border border-gray-200 p-4">
      <h2 className="font-semibold">{t('dashboard.recentMeetings')}</h2>
      {recent.length === 0 ? (
        <p className="mt-3 text-sm text-gray-500">{t('dashboard.noRecentMeetings')}</p>
      ) : (
        <ul className="mt-3 divide-y divide-gray-100">
          {recent.map((m) => (
            <li key={m.id}>
              <button
                type="button"
                className="flex w-full items-center justify-between py-2 text-left text-sm hover:bg-gray-50"
                onClick={() => void navigate(`/meeting-details?id=${encodeURIComponent(m.id)}`)}
              >
                <span className="font-medium">{m.title || t('dashboard.untitled')}</span>
                <span className="text-xs text-gray-500">
                  {formatWhen(m.createdAt, i18n.language)}
                  {m.durationSeconds && m.durationSeconds > 0 ? ` · ${listDuration(m.durationSeconds)}` : ''}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function ActionItemsCard({ meetings }: { meetings: MeetingListEntry[] }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [items, setItems] = useState<ActionItemRecord[] | null>(null);
  const [openCount, setOpenCount] = useState(0);
  const [filter, setFilter] = useState<ItemFilter>('open');

  const refetch = useCallback(async () => {
    try {
      setItems(await allActionItems());
      setOpenCount(await openActionItemCount());
    } catch (e) {
      logFailure('[Dashboard]', 'Failed to load action items', e);
      setItems((list) => list ?? []);
    }
  }, []);
  useEffect(() => {
    void refetch();
  }, [refetch]);

  const shown = useMemo(() => filterAndOrderItems(items ?? [], filter), [items, filter]);
  const titleOf = (id: string | null) => meetings.find((m) => m.id === id)?.title || t('dashboard.untitled');

  return (
    <section data-testid="dashboard-action-items" className="rounded-lg border border-gray-200 p-4">
      <div className="flex items-center gap-2">
        <h2 className="font-semibold">{t('actionItems.title')}</h2>
        {openCount > 0 ? <span className="rounded-full bg-gray-900 px-2 text-xs text-white">{countBadge(openCount)}</span> : null}
        <button type="button" className="ml-auto text-xs underline" onClick={() => void navigate('/action-items')}>
          {t('dashboard.viewAll')}
        </button>
      </div>
      <div className="mt-2 flex gap-1" role="group">
        {(['open', 'high', 'all'] as const).map((f) => (
          <button
            key={f}
            type="button"
            aria-pressed={filter === f}
            onClick={() => setFilter(f)}
            className={`rounded px-2 py-0.5 text-xs ${filter === f ? 'bg-gray-900 text-white' : 'bg-gray-100'}`}
          >
            {t(`dashboard.filter.${f}`)}
          </button>
        ))}
      </div>
      {items === null ? (
        <ul className="mt-3 space-y-2">
          {[0, 1, 2].map((i) => (
            <li key={i} className="h-5 animate-pulse rounded bg-gray-100" />
          ))}
        </ul>
      ) : shown.length === 0 ? (
        <p className="mt-3 text-sm text-gray-500">{filter === 'high' ? t('dashboard.noHighItems') : t('dashboard.noOpenItems')}</p>
      ) : (
        <ul className="mt-3 space-y-1.5">
          {shown.slice(0, SHOWN_ITEMS).map((item) => (
            <li key={item.id} className="flex items-start gap-2 text-sm">
              <input
                type="checkbox"
                checked={item.is_completed}
                aria-label={item.text}
                onChange={() => toggleActionItem(item.id).then(refetch, (e) => logFailure('[Dashboard]', 'Toggle failed', e))}
              />
              <span className="flex-1">
                <span className={item.is_completed ? 'text-gray-400 line-through' : ''}>{item.text}</span>
                {item.meeting_id ? (
                  <button
                    type="button"
                    className="block text-xs text-gray-500 underline"
                    onClick={() => void navigate(`/meeting-details?id=${encodeURIComponent(item.meeting_id!)}`)}
                  >
                    {titleOf(item.meeting_id)}
                  </button>
                ) : null}
              </span>
            </li>
          ))}
        </ul>
      )}
      {shown.length > SHOWN_ITEMS ? (
        <button type="button" className="mt-2 text-xs underline" onClick={() => void navigate('/action-items')}>
          {t('dashboard.viewAllItems', { count: shown.length })}
        </button>
      ) : null}
    </section>
  );
}

interface SearchHit {
  id: string;
  title: string;
  context?: string;
}

function MeetingSearch({ meetings }: { meetings: MeetingListEntry[] }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [query, setQuery] = useState('');
  const [hits, setHits] = useState<SearchHit[]>([]);
  const [busy, setBusy] = useState(false);
  const [focused, setFocused] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const q = query.trim();
    if (!q) {
      setHits([]);
      return;
    }
    let alive = true;
    setBusy(true);
    invoke<Parameters<typeof toSearchHit>[0][]>('api_search_transcripts', { query: q })
      .then((found) => found.map(toSearchHit))
      .catch(() => [])
      .then((found) => {
        if (!alive) return;
        const seen = new Set<string>();
        const list: SearchHit[] = [];
        for (const hit of found) {
          if (seen.has(hit.id)) continue;
          seen.add(hit.id);
          list.push({ id: hit.id, title: hit.title, context: hit.match_context });
        }
        for (const m of meetings)
          if (!seen.has(m.id) && m.title.toLowerCase().includes(q.toLowerCase())) list.push({ id: m.id, title: m.title });
        setHits(list);
        setBusy(false);
      });
    return () => {
      alive = false;
    };
  }, [query, meetings]);

  useEffect(() => {
    const outside = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setFocused(false);
    };
    document.addEventListener('pointerdown', outside);
    return () => document.removeEventListener('pointerdown', outside);
  }, []);

  const choose = (hit: SearchHit) => {
    setQuery('');
    setFocused(false);
    void navigate(`/meeting-details?id=${encodeURIComponent(hit.id)}`);
  };

  return (
    <div ref={box} className="relative w-80">
      <div className="flex items-center gap-2 rounded border border-gray-300 px-2 py-1">
        <Search size={14} className={busy ? 'animate-pulse' : ''} />
        <input
          value={query}
          onFocus={() => setFocused(true)}
          onChange={(e) => setQuery(e.target.value)}
          placeholder={t('dashboard.searchPlaceholder')}
          aria-label={t('dashboard.searchPlaceholder')}
          className="flex-1 bg-transparent text-sm outline-none"
        />
        {query ? (
          <button type="button" aria-label={t('dashboard.clearSearch')} onClick={() => setQuery('')}>
            ×
          </button>
        ) : null}
      </div>
      {focused && query.trim() && hits.length > 0 ? (
        <ul role="listbox" className="absolute z-20 mt-1 max-h-80 w-full overflow-y-auto rounded border border-gray-200 bg-white shadow">
          {hits.map((hit) => (
            <li key={hit.id} role="option" aria-selected={false}>
              <button type="button" className="w-full px-3 py-1.5 text-left text-sm hover:bg-gray-100" onClick={() => choose(hit)}>
                <span className="font-medium">{hit.title}</span>
                {hit.context ? <span className="block truncate text-xs text-gray-500">{hit.context}</span> : null}
              </button>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
