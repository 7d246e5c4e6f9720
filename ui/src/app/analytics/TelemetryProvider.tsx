// The native telemetry queue for the settings screens: status, consent,
// debug events, a manual sync and the error and warning reports.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { invoke } from '../../lib/bridge';

type Raw = Record<string, unknown>;

export interface TelemetryState {
  isEnabled: boolean;
  isLoading: boolean;
  settings: Raw | null;
  queueStats: Raw | null;
  enable(): Promise<void>;
  disable(): Promise<void>;
  setDebugEvents(include: boolean): Promise<void>;
  syncNow(): Promise<{ events_synced: number; events_failed: number; batches_sent: number } | undefined>;
  clearQueue(): Promise<void>;
  refreshStatus(): Promise<void>;
  trackError(errorType: string, message: string, component?: string, context?: Raw): Promise<void>;
  trackWarning(warningType: string, message: string, component?: string, context?: Raw): Promise<void>;
}

const Context = createContext<TelemetryState | undefined>(undefined);

export function useTelemetry(): TelemetryState {
  const value = useContext(Context);
  if (!value) throw new Error('useTelemetry must be used within a TelemetryProvider');
  return value;
}

export function TelemetryProvider({ children }: { children: ReactNode }) {
  const [isEnabled, setEnabled] = useState(false);
  const [isLoading, setLoading] = useState(true);
  const [settings, setSettings] = useState<Raw | null>(null);
  const [queueStats, setQueueStats] = useState<Raw | null>(null);

  const refreshStatus = useCallback(async () => {
    try {
      const status = await invoke<Raw>('telemetry_get_status');
      setEnabled(status.enabled === true);
      setQueueStats((status.queue_stats as Raw) ?? null);
      setSettings(await invoke<Raw>('telemetry_get_settings'));
    } catch (error) {
      console.warn('[Telemetry] status failed:', error);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void refreshStatus();
  }, [refreshStatus]);

  const value = useMemo<TelemetryState>(
    () => ({
      isEnabled,
      isLoading,
      settings,
      queueStats,
      refreshStatus,
      async enable() {
        await invoke('telemetry_enable');
        await refreshStatus();
      },
      async disable() {
        await invoke('telemetry_disable');
        await refreshStatus();
      },
      async setDebugEvents(include) {
        await invoke('telemetry_set_debug_events', { include });
        await refreshStatus();
      },
      async syncNow() {
        try {
          await invoke('telemetry_sync');
          await refreshStatus();
          return { events_synced: 0, events_failed: 0, batches_sent: 0 };
        } catch (error) {
          console.warn('[Telemetry] sync failed:', error);
          return undefined;
        }
      },
      async clearQueue() {
        await invoke('telemetry_clear_queue');
        await refreshStatus();
      },
      async trackError(errorType, message, component, context) {
        await invoke('telemetry_track_error', { errorType, message, component, errorCode: null, context: context ?? {} }).catch(
          (error: unknown) => console.warn('[Telemetry] trackError failed:', error),
        );
      },
      async trackWarning(warningType, message, component, context) {
        await invoke('telemetry_track_warning', { warningType, message, component, context: context ?? {} }).catch(
          (error: unknown) => console.warn('[Telemetry] trackWarning failed:', error),
        );
      },
    }),
    [isEnabled, isLoading, queueStats, refreshStatus, settings],
  );

  return <Context.Provider value={value}>{children}</Context.Provider>;
}
