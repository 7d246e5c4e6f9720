// The main window's one action-item state: the items and open count from the
// cloud, the extraction under review, and the briefings generated so far.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import { AuthHolder } from '../../app/auth/authState';
import { listen, logFailure } from '../../lib/bridge';
import { cloudApiCall } from '../../app/services';
import { createStateHolder } from '../../app/stateHolder';
import { createActionItemsApi, type ActionItemsApi } from './api';
import { normaliseBriefing, type BriefingMode, type BriefingRecord } from './briefing/briefing';
import type { ActionItem } from './model';

export const EXTRACTION_TIMEOUT_MS = 60_000;
export const SUCCESS_TOAST_MS = 5_000;
export const REMINDER_TOAST_MS = 8_000;

/** Page-level events of the meeting page (window events). */
export const EXTRACTION_STARTED_EVENT = 'cloud-action-items-extraction-started';
export const REFETCH_EVENT = 'cloud-action-items-refetch';

export interface PendingReview {
  meetingId: string;
  items: Record<string, unknown>[];
  count: number;
  /** Found by the core's own extraction: the items live in the device's store, not the cloud. */
  onDevice?: boolean;
}

export interface ActionItemsState {
  api: ActionItemsApi;
  items: ActionItem[];
  openCount: number;
  pendingReview: PendingReview | null;
  briefingCache: Partial<Record<BriefingMode, BriefingRecord>>;
  activeBriefingMode: BriefingMode;
  isLoading: boolean;
  isExtracting: boolean;
  refetchItems: () => Promise<void>;
  refetchOpenCount: () => Promise<void>;
  /** Items and open count together. */
  reload: () => Promise<void>;
  cacheBriefing: (briefing: BriefingRecord) => void;
  clearBriefingCache: () => void;
  setActiveBriefingMode: (mode: BriefingMode) => void;
  setPendingReview: (review: PendingReview | null) => void;
}

const holder = createStateHolder<ActionItemsState>('ActionItemsContext', 'useActionItems must be used within an ActionItemsProvider');
export const useActionItems = holder.use;
/** The action-item state, or undefined outside its provider. */
export const useOptionalActionItems = holder.useOptional;

const isMode = (mode: unknown): mode is BriefingMode => mode === 'game_plan' || mode === 'themes' || mode === 'stale';

export function ActionItemsProvider({ children, api: given }: { children: ReactNode; api?: ActionItemsApi }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  // The items are the signed-in user's: asked for once a user is signed in, afresh for each user.
  const userId = AuthHolder.useOptional()?.user?.id ?? null;
  const reachable = Boolean(given) || userId !== null;
  const api = useMemo(() => given ?? createActionItemsApi(cloudApiCall as never), [given, userId]);
  const [items, setItems] = useState<ActionItem[]>([]);
  const [openCount, setOpenCount] = useState(0);
  const [pendingReview, setPendingReview] = useState<PendingReview | null>(null);
  const [briefingCache, setBriefingCache] = useState<Partial<Record<BriefingMode, BriefingRecord>>>({});
  const [activeBriefingMode, setActiveBriefingMode] = useState<BriefingMode>('game_plan');
  const [isLoading, setIsLoading] = useState(true);
  const [isExtracting, setIsExtracting] = useState(false);
  const extractionTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const refetchItems = useCallback(async () => {
    try {
      setItems(await api.list());
    } catch (error) {
      console.warn('[ActionItems] Failed to fetch items:', error);
    }
  }, [api]);
  const refetchOpenCount = useCallback(async () => {
    try {
      setOpenCount(await api.openCount());
    } catch (error) {
      console.warn('[ActionItems] Failed to fetch open count:', error);
    }
  }, [api]);
  const reload = useCallback(async () => {
    await Promise.all([refetchItems(), refetchOpenCount()]);
  }, [refetchItems, refetchOpenCount]);

  const cacheBriefing = useCallback((briefing: BriefingRecord) => {
    const normal = normaliseBriefing(briefing);
    if (!isMode(normal.mode)) return;
    const mode = normal.mode;
    setBriefingCache((cache) => ({ ...cache, [mode]: normal }));
    setActiveBriefingMode(mode);
  }, []);
  const clearBriefingCache = useCallback(() => setBriefingCache({}), []);

  const stopExtracting = useCallback(() => {
    if (extractionTimer.current) clearTimeout(extractionTimer.current);
    extractionTimer.current = null;
    setIsExtracting(false);
  }, []);
  const startExtracting = useCallback(() => {
    if (extractionTimer.current) clearTimeout(extractionTimer.current);
    setIsExtracting(true);
    extractionTimer.current = setTimeout(() => {
      extractionTimer.current = null;
      setIsExtracting(false);
    }, EXTRACTION_TIMEOUT_MS);
  }, []);

  useEffect(() => {
    if (!reachable) {
      setItems([]);
      setOpenCount(0);
      return;
    }
    let live = true;
    void (async () => {
      try {
        const mode = await api.getBriefingMode();
        if (!live) return;
        if (mode === 'triage') {
          setActiveBriefingMode('game_plan');
          api.setBriefingMode('game_plan').catch((error: unknown) => console.warn('[ActionItems] setBriefingMode failed:', error));
        } else if (isMode(mode)) setActiveBriefingMode(mode);
      } catch (error) {
        console.warn('[ActionItems] getBriefingMode failed:', error);
      }
    })();
    void reload().finally(() => live && setIsLoading(false));
    return () => {
      live = false;
    };
  }, [api, reload, reachable]);

  // Native events and the meeting page's window events.
  useEffect(() => {
    const view = () => navigate('/action-items');
    const unlisteners = [
      listen('action-items-extraction-ready', startExtracting),
      listen<PendingReview>('action-items-extracted', ({ payload }) => {
        stopExtracting();
        setPendingReview(payload && { ...payload, onDevice: true });
        void reload();
        const count = payload?.count ?? 0;
        if (count > 0)
          toast.success(t('actionItems.toast.found', { count }), {
            description: t('actionItems.toast.foundDescription'),
            action: { label: t('actionItems.toast.view'), onClick: view },
            duration: SUCCESS_TOAST_MS,
          });
      }),
      listen<BriefingRecord>('daily-briefing-ready', ({ payload }) => payload && cacheBriefing(payload)),
      listen<{ overdue?: number; due_today?: number }>('action-items-due-reminder', ({ payload }) => {
        const overdue = payload?.overdue ?? 0;
        const dueToday = payload?.due_today ?? 0;
        if (!overdue && !dueToday) return;
        const parts = [
          overdue ? t('actionItems.toast.overdue', { count: overdue }) : null,
          dueToday ? t('actionItems.toast.dueToday', { count: dueToday }) : null,
        ].filter(Boolean);
        toast.warning(t('actionItems.toast.reminder', { parts: parts.join(t('actionItems.toast.and')) }), {
          description: t('actionItems.toast.reminderDescription'),
          action: { label: t('actionItems.toast.view'), onClick: view },
          duration: REMINDER_TOAST_MS,
        });
      }),
    ].map((pending) => pending.catch((error: unknown) => logFailure('[ActionItems]', 'Failed to listen', error)));
    const onRefetch = () => {
      stopExtracting();
      void reload();
    };
    window.addEventListener(EXTRACTION_STARTED_EVENT, startExtracting);
    window.addEventListener(REFETCH_EVENT, onRefetch);
    return () => {
      window.removeEventListener(EXTRACTION_STARTED_EVENT, startExtracting);
      window.removeEventListener(REFETCH_EVENT, onRefetch);
      for (const pending of unlisteners) void pending.then((unlisten) => unlisten?.());
    };
  }, [cacheBriefing, navigate, reload, startExtracting, stopExtracting, t]);

  useEffect(() => () => {
    if (extractionTimer.current) clearTimeout(extractionTimer.current);
  }, []);

  const value = useMemo<ActionItemsState>(
    () => ({
      api,
      items,
      openCount,
      pendingReview,
      briefingCache,
      activeBriefingMode,
      isLoading,
      isExtracting,
      refetchItems,
      refetchOpenCount,
      reload,
      cacheBriefing,
      clearBriefingCache,
      setActiveBriefingMode,
      setPendingReview,
    }),
    [api, items, openCount, pendingReview, briefingCache, activeBriefingMode, isLoading, isExtracting, refetchItems, refetchOpenCount, reload, cacheBriefing, clearBriefingCache],
  );
  return <holder.Provider value={value}>{children}</holder.Provider>;
}
