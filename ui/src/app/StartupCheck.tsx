// Holds the application behind the start-up screen until the start-up check
// completes. In the cloud edition there is nothing to prepare on the device,
// so the check completes at once.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { clearStartupCheckMarker, markStartupCheckRunning } from '../lib/storage/localKeys';
import { IS_CLOUD_EDITION } from './edition';

interface CheckState {
  ready: boolean;
  progress: number;
  statusKey: string;
}

export function StartupScreen({ progress, statusKey }: Omit<CheckState, 'ready'>) {
  const { t } = useTranslation();
  return (
    <div
      data-startup-screen
      className="flex min-h-screen flex-col items-center justify-center gap-4 bg-gradient-to-br from-sky-50 to-blue-100 dark:from-gray-950 dark:to-gray-900"
    >
      <img src="/1024_transparent.png" alt="" className="h-24 w-24" />
      <h1 className="text-3xl font-semibold text-gray-900 dark:text-gray-100">{t('startup.title')}</h1>
      <p className="text-gray-600 dark:text-gray-400">{t('startup.subtitle')}</p>
      <div className="flex w-72 flex-col gap-2">
        <div className="flex justify-between text-sm text-gray-600 dark:text-gray-400">
          <span>{t(statusKey)}</span>
          <span>{progress}%</span>
        </div>
        <div className="h-2 overflow-hidden rounded-full bg-blue-100 dark:bg-gray-800">
          <div
            role="progressbar"
            aria-valuenow={progress}
            aria-valuemin={0}
            aria-valuemax={100}
            className="h-full rounded-full bg-blue-600 transition-all"
            style={{ width: `${progress}%` }}
          />
        </div>
      </div>
    </div>
  );
}

export function StartupCheck({ children }: { children: ReactNode }) {
  const [state, setState] = useState<CheckState>({ ready: false, progress: 0, statusKey: 'startup.checkingSystem' });
  const started = useRef(false);

  useEffect(() => {
    // A repeated run of the same mounted check is ignored.
    if (started.current) return;
    started.current = true;
    markStartupCheckRunning();
    if (IS_CLOUD_EDITION) {
      setState({ ready: true, progress: 100, statusKey: 'startup.ready' });
      clearStartupCheckMarker();
    }
  }, []);

  if (!state.ready) return <StartupScreen progress={state.progress} statusKey={state.statusKey} />;
  return <>{children}</>;
}

/** Does nothing in the cloud edition, where no local AI model is prepared. */
export function LocalAiPreload({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
