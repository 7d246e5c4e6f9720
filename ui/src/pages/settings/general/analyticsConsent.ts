// Consent to analytics and error reporting: the stored flag in analytics.json
// and the native telemetry switch.
import { trackEvent } from '../../../app/services';
import { getTelemetrySettings, setTelemetryIncludeDebugEvents, telemetryDisable, telemetryEnable } from '../../../lib/commands/preferences';
import { openKnownStore } from '../../../lib/storage/storeFiles';
import { logError } from '../controls';

const KEY = 'analyticsOptedIn';

export async function readConsent(): Promise<boolean> {
  const store = await openKnownStore('analytics');
  return (await store.get<boolean>(KEY)) !== false;
}

async function writeConsent(value: boolean): Promise<void> {
  const store = await openKnownStore('analytics');
  await store.set(KEY, value);
  await store.save();
}

export async function enableAnalytics(): Promise<void> {
  await writeConsent(true);
  await trackEvent('analytics_enabled', {}).catch((error) => logError('Failed to track analytics enabled:', error));
  await telemetryEnable().catch((error) => logError('Failed to enable telemetry:', error));
}

export async function disableAnalytics(): Promise<void> {
  await writeConsent(false);
  await trackEvent('analytics_disabled', {}).catch((error) => logError('Failed to toggle analytics:', error));
  await telemetryDisable().catch((error) => logError('Failed to disable telemetry:', error));
}

export const readIncludeDebugEvents = async () => Boolean((await getTelemetrySettings()).include_debug_events);
export const writeIncludeDebugEvents = setTelemetryIncludeDebugEvents;
