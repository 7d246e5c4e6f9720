// The three ways the briefing lays out the open items.
import { ChevronDown, ChevronRight } from 'lucide-react';
import { useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ConfirmDialog } from '../../../app/dialogs/ConfirmDialog';
import { useActionItems } from '../ActionItemsContext';
import { clock } from '../controls';
import type { ActionItem } from '../model';
import { BriefingRow } from './BriefingRow';
import { ageInDays, rankCluster, staleItems, THEME_ITEMS_SHOWN, type GamePlanAnalysis, type PlanEntry, type ThemesAnalysis } from './briefing';

function useOpenItems(): ReadonlyMap<string, ActionItem> {
  const { items } = useActionItems();
  return useMemo(() => new Map(items.filter((item) => !item.isCompleted).map((item) => [item.id, item])), [items]);
}

function Section({ title, count, children }: { title: string; count: number; children: ReactNode }) {
  return (
    <div data-briefing-section={title} className="mt-3">
      <h4 className="mb-1 text-xs font-semibold uppercase tracking-wide text-gray-500">
        {title} ({count})
      </h4>
      {children}
    </div>
  );
}

function Fold({ title, count, children }: { title: string; count: number; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="mt-3">
      <button type="button" aria-expanded={open} className="flex items-center gap-1 text-xs font-semibold uppercase tracking-wide text-gray-500" onClick={() => setOpen((v) => !v)}>
        {open ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
        {title} ({count})
      </button>
      {open && children}
    </div>
  );
}

function Entries({ rows }: { rows: { entry: PlanEntry; item: ActionItem }[] }) {
  const { t } = useTranslation();
  if (rows.length === 0) return <p className="px-2 text-xs text-gray-400">{t('briefing.noItems')}</p>;
  return (
    <>
      {rows.map(({ entry, item }) => (
        <BriefingRow key={item.id} item={item} summary={entry.summary} reason={entry.reason} />
      ))}
    </>
  );
}

export function GamePlanView({ analysis }: { analysis: GamePlanAnalysis }) {
  const { t } = useTranslation();
  const open = useOpenItems();
  const rows = (entries: PlanEntry[] | undefined, keep: (item: ActionItem) => boolean = () => true) =>
    (entries ?? []).flatMap((entry) => {
      const item = open.get(entry.id);
      return item && keep(item) ? [{ entry, item }] : [];
    });
  const doNow = rows(analysis.doNow);
  const schedule = rows(analysis.schedule, (item) => !item.dueDate);
  const delegate = rows(analysis.delegate);
  const defer = rows(analysis.defer);
  return (
    <div data-view="game_plan">
      <Section title={t('briefing.doNow')} count={doNow.length}>
        <Entries rows={doNow} />
      </Section>
      <Section title={t('briefing.schedule')} count={schedule.length}>
        <Entries rows={schedule} />
      </Section>
      <Fold title={t('briefing.delegate')} count={delegate.length}>
        <Entries rows={delegate} />
      </Fold>
      <Fold title={t('briefing.defer')} count={defer.length}>
        <Entries rows={defer} />
      </Fold>
    </div>
  );
}

export function ThemesView({ analysis }: { analysis: ThemesAnalysis }) {
  const open = useOpenItems();
  const now = clock.now();
  return (
    <div data-view="themes">
      {(analysis.clusters ?? []).map((cluster, index) => {
        const ranked = rankCluster(cluster, open, now);
        if (ranked.length === 0) return null;
        const rest = ranked.slice(THEME_ITEMS_SHOWN);
        return (
          <Section key={`${cluster.theme}-${index}`} title={cluster.theme} count={ranked.length}>
            {ranked.slice(0, THEME_ITEMS_SHOWN).map(({ entry, item }) => (
              <BriefingRow key={item.id} item={item} summary={entry.summary} reason={cluster.narrative} />
            ))}
            {rest.length > 0 && (
              <MoreItems count={rest.length}>
                {rest.map(({ entry, item }) => (
                  <BriefingRow key={item.id} item={item} summary={entry.summary} />
                ))}
              </MoreItems>
            )}
          </Section>
        );
      })}
    </div>
  );
}

function MoreItems({ count, children }: { count: number; children: ReactNode }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <div>
      <button type="button" aria-expanded={open} className="px-2 text-xs text-indigo-600 hover:underline" onClick={() => setOpen((v) => !v)}>
        {t('briefing.moreItems', { count })}
      </button>
      {open && children}
    </div>
  );
}

type Bulk = 'complete' | 'delete';

export function StaleView() {
  const { t } = useTranslation();
  const { items, api, refetchItems } = useActionItems();
  const now = clock.now();
  const stale = useMemo(() => staleItems(items, now), [items, now]);
  const [asking, setAsking] = useState<Bulk | null>(null);
  const [running, setRunning] = useState(false);
  if (stale.length === 0)
    return (
      <div data-view="stale" className="py-4 text-center">
        <p className="text-sm text-gray-600 dark:text-gray-300">{t('briefing.noStale')}</p>
        <p className="text-xs text-gray-400">{t('briefing.noStaleHint')}</p>
      </div>
    );
  const count = stale.length;
  const confirm = async (kind: Bulk) => {
    setAsking(null);
    setRunning(true);
    const ids = stale.map((item) => item.id);
    try {
      await (kind === 'complete' ? api.completeMany(ids) : api.deleteMany(ids));
      await refetchItems();
    } catch (error) {
      console.warn(kind === 'complete' ? '[StaleView] Bulk complete failed:' : '[StaleView] Bulk delete failed:', error);
    } finally {
      setRunning(false);
    }
  };
  return (
    <div data-view="stale">
      <div className="mt-3 flex items-center justify-between">
        <h4 className="text-xs font-semibold uppercase tracking-wide text-gray-500">{t('briefing.staleHeader', { count })}</h4>
        <span className="flex gap-2">
          <button type="button" disabled={running} className="text-xs text-indigo-600 hover:underline disabled:opacity-50" onClick={() => setAsking('complete')}>
            {t('briefing.completeAll')}
          </button>
          <button type="button" disabled={running} className="text-xs text-red-600 hover:underline disabled:opacity-50" onClick={() => setAsking('delete')}>
            {t('briefing.deleteAll')}
          </button>
        </span>
      </div>
      {stale.map((item) => (
        <BriefingRow key={item.id} item={item} reason={t('briefing.createdDaysAgo', { count: ageInDays(item, now) })} />
      ))}
      <ConfirmDialog
        open={asking === 'complete'}
        heading={t('briefing.completeAllHeading')}
        text={t('briefing.completeAllText', { count })}
        confirmLabel={t('briefing.completeAllConfirm')}
        tone="primary"
        onConfirm={() => void confirm('complete')}
        onCancel={() => setAsking(null)}
      />
      <ConfirmDialog
        open={asking === 'delete'}
        heading={t('briefing.deleteAllHeading')}
        text={t('briefing.deleteAllText', { count })}
        confirmLabel={t('briefing.deleteAllConfirm')}
        onConfirm={() => void confirm('delete')}
        onCancel={() => setAsking(null)}
      />
    </div>
  );
}
