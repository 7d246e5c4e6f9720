// The folding daily-briefing card: a greeting and the open items arranged as
// a game plan, by theme, or as stale items for clean-up.
import { ChevronDown, Loader2, RefreshCw, Sparkles } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useActionItems } from '../ActionItemsContext';
import { BRIEFING_MODES, greetingPreview, type BriefingMode, type BriefingRecord } from './briefing';
import { GamePlanView, StaleView, ThemesView } from './views';

export function DailyBriefingCard({ restore = false }: { restore?: boolean }) {
  const { t } = useTranslation();
  const { api, briefingCache, activeBriefingMode: mode, setActiveBriefingMode, cacheBriefing, clearBriefingCache, refetchItems } = useActionItems();
  const hasAny = Object.keys(briefingCache).length > 0;
  const [open, setOpen] = useState(restore || hasAny);
  const [generating, setGenerating] = useState(false);
  const lastAuto = useRef<BriefingMode | null>(null);
  const hadAny = useRef(hasAny);

  // Opens by itself the first time a briefing arrives while the page is shown.
  useEffect(() => {
    if (hasAny && !hadAny.current) setOpen(true);
    hadAny.current = hasAny;
  }, [hasAny]);

  useEffect(() => {
    if (!open) lastAuto.current = null;
  }, [open]);

  /** One generation; a non-null answer goes to `use`. */
  const generate = useCallback(
    (which: BriefingMode, logLine: string, use: (briefing: BriefingRecord) => void) => {
      setGenerating(true);
      api
        .dailyBriefing(which)
        .then((briefing) => briefing && use(briefing))
        .catch((error: unknown) => console.warn(logLine, error))
        .finally(() => setGenerating(false));
    },
    [api],
  );

  const cached = briefingCache[mode];
  useEffect(() => {
    if (!open || mode === 'stale' || cached || generating || lastAuto.current === mode) return;
    lastAuto.current = mode;
    generate(mode, '[BriefingContent] Auto-generate failed:', cacheBriefing);
  }, [open, mode, cached, generating, generate, cacheBriefing]);

  const choose = (next: BriefingMode) => {
    if (next === mode && !generating) return;
    setActiveBriefingMode(next);
    if (next === 'stale' || briefingCache[next]) return;
    generate(next, '[BriefingContent] Failed to generate:', cacheBriefing);
  };

  const refresh = () => {
    if (mode === 'stale') {
      void refetchItems();
      return;
    }
    generate(mode, '[BriefingContent] Failed to refresh:', (briefing) => {
      clearBriefingCache();
      cacheBriefing(briefing);
    });
  };

  const modeLabel = (m: BriefingMode) => t(`briefing.mode.${m}`);
  return (
    <section data-briefing-card data-open={open} className="mb-4 rounded-xl border border-indigo-100 bg-white/80 dark:border-indigo-900/50 dark:bg-gray-900/60">
      <button type="button" aria-expanded={open} className="flex w-full items-center gap-2 px-4 py-3 text-left" onClick={() => setOpen((v) => !v)}>
        <Sparkles size={16} className="text-indigo-500" aria-hidden />
        <span className="font-medium text-gray-900 dark:text-gray-100">{t('briefing.title')}</span>
        {!open && (
          <span data-preview className="min-w-0 flex-1 truncate text-sm text-gray-500">
            {cached?.greeting ? greetingPreview(cached.greeting) : t('briefing.clickToView')}
          </span>
        )}
        <ChevronDown size={16} className={`ml-auto text-gray-400 transition-transform duration-200 ${open ? 'rotate-180' : ''}`} aria-hidden />
      </button>
      <div className={`grid transition-all duration-200 ${open ? 'grid-rows-[1fr] opacity-100' : 'grid-rows-[0fr] opacity-0'}`}>
        <div className="overflow-hidden">
          {open && (
            <div className="px-4 pb-4">
              <div className="flex items-center gap-1">
                {BRIEFING_MODES.map((m) => (
                  <button
                    key={m}
                    type="button"
                    data-mode={m}
                    aria-pressed={m === mode}
                    title={t(`briefing.modeHint.${m}`)}
                    disabled={generating}
                    className={`rounded-md px-2.5 py-1 text-xs font-medium disabled:cursor-not-allowed ${
                      m === mode
                        ? 'bg-indigo-600 text-white'
                        : briefingCache[m] || m === 'stale'
                          ? 'text-gray-800 hover:bg-gray-100 dark:text-gray-100 dark:hover:bg-gray-800'
                          : 'text-gray-400 hover:bg-gray-100 dark:hover:bg-gray-800'
                    }`}
                    onClick={() => choose(m)}
                  >
                    {modeLabel(m)}
                  </button>
                ))}
                <button type="button" aria-label={t('briefing.refresh')} title={t('briefing.refresh')} className="ml-auto text-gray-400 hover:text-gray-600" onClick={refresh}>
                  <RefreshCw size={14} className={generating ? 'animate-spin' : ''} />
                </button>
              </div>
              {mode === 'stale' ? (
                <StaleView />
              ) : !cached ? (
                <p data-generating className="mt-4 flex items-center gap-2 text-sm text-gray-500">
                  <Loader2 size={14} className="animate-spin" aria-hidden />
                  {t('briefing.generating', { mode: modeLabel(mode).toLowerCase() })}
                </p>
              ) : (
                <div className="mt-3">
                  {cached.greeting && <p data-greeting className="text-sm text-gray-700 dark:text-gray-200">{cached.greeting}</p>}
                  {cached.analysis?.type === 'game_plan' && <GamePlanView analysis={cached.analysis} />}
                  {cached.analysis?.type === 'themes' && <ThemesView analysis={cached.analysis} />}
                  {generating && (
                    <p className="mt-2 flex items-center gap-1 text-xs text-gray-400">
                      <Loader2 size={12} className="animate-spin" aria-hidden />
                      {t('briefing.updating')}
                    </p>
                  )}
                </div>
              )}
            </div>
          )}
        </div>
      </div>
    </section>
  );
}
