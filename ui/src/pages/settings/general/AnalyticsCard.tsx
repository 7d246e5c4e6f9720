// Consent to analytics and error reporting, with the transparency dialog
// before switching off and the debug-events option.
import { Loader2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { trackEvent } from '../../../app/services';
import { Card, logError, Toggle, ToggleRow } from '../controls';
import { disableAnalytics, enableAnalytics, readConsent, readIncludeDebugEvents, writeIncludeDebugEvents } from './analyticsConsent';
import { TransparencyDialog } from './TransparencyDialog';

export function AnalyticsCard() {
  const { t } = useTranslation();
  const [consent, setConsent] = useState(true);
  const [busy, setBusy] = useState(false);
  const [asking, setAsking] = useState(false);
  const [advanced, setAdvanced] = useState(false);
  const [debugEvents, setDebugEvents] = useState(false);

  useEffect(() => {
    readConsent().then(setConsent, (error) => logError('Failed to toggle analytics:', error));
    readIncludeDebugEvents().then(setDebugEvents, () => {});
  }, []);

  const change = async (next: boolean) => {
    const previous = consent;
    setBusy(true);
    setConsent(next);
    try {
      await (next ? enableAnalytics() : disableAnalytics());
    } catch (error) {
      setConsent(previous);
      logError('Failed to toggle analytics:', error);
    } finally {
      setBusy(false);
    }
  };

  const onToggle = (next: boolean) => {
    if (next) return void change(true);
    setAsking(true);
    void trackEvent('analytics_transparency_viewed', {});
  };

  return (
    <Card title={t('settings.analytics.title')} description={t('settings.analytics.description')}>
      <div className="flex items-center justify-between gap-4">
        <div>
          <div className="text-sm font-medium">{t('settings.analytics.helpImprove')}</div>
          <div className="text-sm text-gray-600 dark:text-gray-400">
            {busy ? (
              <span className="inline-flex items-center gap-1">
                <Loader2 className="h-3 w-3 animate-spin" aria-hidden />
                {t('settings.analytics.updating')}
              </span>
            ) : (
              t('settings.analytics.shareUsage')
            )}
          </div>
        </div>
        <Toggle checked={consent} onChange={onToggle} disabled={busy} label={t('settings.analytics.helpImprove')} />
      </div>
      {consent ? (
        <div>
          <button type="button" className="text-sm text-blue-700 hover:underline dark:text-blue-400" aria-expanded={advanced} onClick={() => setAdvanced(!advanced)}>
            {t('settings.analytics.advanced')}
          </button>
          {advanced ? (
            <div className="mt-2">
              <ToggleRow
                title={t('settings.analytics.debugEvents')}
                description={t('settings.analytics.debugEventsDescription')}
                checked={debugEvents}
                onChange={(on) =>
                  writeIncludeDebugEvents(on).then(
                    () => setDebugEvents(on),
                    (error) => logError('Failed to toggle debug events:', error),
                  )
                }
              />
            </div>
          ) : null}
        </div>
      ) : null}
      <div className="space-y-1 rounded-md bg-gray-50 p-3 text-xs text-gray-700 dark:bg-gray-800 dark:text-gray-300">
        <p>{t('settings.analytics.collected')}</p>
        <p>{t('settings.analytics.notCollected')}</p>
        <p>{t('analytics.diagnosticsNotice')}</p>
      </div>
      <TransparencyDialog
        open={asking}
        onKeep={() => setAsking(false)}
        onConfirm={() => {
          setAsking(false);
          void change(false);
        }}
      />
    </Card>
  );
}
