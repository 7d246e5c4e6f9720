// Opens the analytics session of the main window once the user has opted in
// (the default), and starts the page's crash reports with it. The user is
// known to analytics by an opaque id only.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { Analytics, deviceInfo } from '../../lib/cloud/analytics';
import { startCrashReports, stopCrashReports } from '../../lib/cloud/crashReports';
import { openKnownStore } from '../../lib/storage/storeFiles';

interface AnalyticsState {
  isAnalyticsOptedIn: boolean;
  setAnalyticsOptedIn(flag: boolean): Promise<void>;
}

const Context = createContext<AnalyticsState>({ isAnalyticsOptedIn: false, setAnalyticsOptedIn: async () => {} });
export const useAnalytics = () => useContext(Context);

const randomBase36 = (count: number) =>
  Array.from(crypto.getRandomValues(new Uint8Array(count)), (b) => (b % 36).toString(36)).join('');
const utcDay = () => new Date().toISOString().slice(0, 10);

async function startSequence(): Promise<void> {
  const store = await openKnownStore('analytics');
  let userId = await store.get<string>('user_id');
  if (typeof userId !== 'string' || !userId) {
    userId = `user_${Date.now()}_${randomBase36(9)}`;
    await store.set('user_id', userId);
    await store.set('is_first_launch', true);
  }
  if (!(await Analytics.init())) return;
  const d = deviceInfo();
  await store.set('platform', d.platform);
  await store.set('os_version', d.os_version);
  await store.set('architecture', d.architecture);
  if (!(await store.has('first_launch_date'))) await store.set('first_launch_date', new Date().toISOString());
  await store.save();
  await Analytics.identify(userId, {
    app_version: '0.1.1',
    ...d,
    first_seen: new Date().toISOString(),
    user_agent: navigator.userAgent,
  });
  const sessionId = await Analytics.startSession(userId);
  if (sessionId)
    await Analytics.track('session_started', {
      session_id: sessionId,
      days_since_last_meeting: 'null',
      total_meetings: '0',
      ...d,
    });
  if ((await store.get('is_first_launch')) === true) {
    await Analytics.trackUserFirstLaunch();
    await store.set('is_first_launch', false);
  }
  await Analytics.track('app_started', { timestamp: new Date().toISOString() });
  if ((await store.get('last_daily_tracked')) !== utcDay()) {
    await Analytics.trackDailyActiveUser();
    await store.set('last_daily_tracked', utcDay());
  }
  await store.save();
}

export function AnalyticsProvider({ children }: { children: ReactNode }) {
  const [optedIn, setOptedIn] = useState(false);
  const started = useRef(false);

  useEffect(() => {
    let active = true;
    void (async () => {
      try {
        const store = await openKnownStore('analytics');
        if (!(await store.has('analyticsOptedIn'))) {
          await store.set('analyticsOptedIn', true);
          await store.save();
        }
        if (active) setOptedIn((await store.get('analyticsOptedIn')) !== false);
      } catch (error) {
        console.warn('[Analytics] Reading the opt-in failed:', error);
      }
    })();
    const end = () => void Analytics.endSession();
    window.addEventListener('pagehide', end);
    return () => {
      active = false;
      window.removeEventListener('pagehide', end);
      end();
    };
  }, []);

  useEffect(() => {
    if (!optedIn) {
      void stopCrashReports();
      return;
    }
    void startCrashReports().catch((error: unknown) => console.warn('[CrashReports] start failed:', error));
    if (started.current) return;
    started.current = true;
    void startSequence().catch((error: unknown) => console.warn('[Analytics] start failed:', error));
  }, [optedIn]);

  const setAnalyticsOptedIn = useCallback(async (flag: boolean) => {
    const store = await openKnownStore('analytics');
    await store.set('analyticsOptedIn', flag);
    await store.save();
    if (!flag) {
      await Analytics.disable();
      started.current = false;
    }
    setOptedIn(flag);
  }, []);

  return <Context.Provider value={{ isAnalyticsOptedIn: optedIn, setAnalyticsOptedIn }}>{children}</Context.Provider>;
}
