// Looks for an update each time the main window starts; a cover hides the
// application while it looks and while a found update is installed.
import { AlertTriangle, ChevronDown, ChevronRight } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke, listen } from '../../lib/bridge';
import { getAppVersion } from '../../lib/framework/app';
import { INITIAL_VIEW, runUpdateFlow, type ProgressEvent, type UpdateDeps, type UpdateInfo, type UpdateView } from './updateFlow';

export function realUpdateDeps(t: UpdateDeps['t']): UpdateDeps {
  return {
    appVersion: getAppVersion,
    resourceDir: () => invoke<string>('plugin:path|resolve_directory', { directory: 'Resource' }),
    checkForUpdate: () => invoke<UpdateInfo>('check_for_update'),
    freeDiskSpace: () => invoke<number>('get_available_disk_space'),
    downloadAndInstall: () => invoke('download_and_install_update'),
    onProgress: (handler) => listen<ProgressEvent>('update-progress', ({ payload }) => handler(payload)),
    restart: () => invoke('plugin:process|restart'),
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    now: () => new Date(),
    t,
  };
}

function Dots() {
  return (
    <span className="flex justify-center gap-1" aria-hidden>
      {[0, 1, 2].map((i) => (
        <span key={i} className="h-2 w-2 animate-pulse rounded-full bg-indigo-400" style={{ animationDelay: `${i * 0.2}s` }} />
      ))}
    </span>
  );
}

function DebugLog({ lines, onErrorCard }: { lines: string[]; onErrorCard: boolean }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(onErrorCard);
  if (lines.length === 0) return null;
  return (
    <div className="mt-4 text-left">
      <button type="button" aria-expanded={open} className="flex items-center gap-1 text-xs font-medium text-gray-500" onClick={() => setOpen((v) => !v)}>
        {open ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
        {onErrorCard ? t('update.debugLogEntries', { count: lines.length }) : t('update.debugLog')}
      </button>
      {open && (
        <ul data-debug-log className="mt-1 max-h-32 overflow-y-auto rounded bg-gray-50 p-2 font-mono text-[11px] text-gray-600 dark:bg-gray-800 dark:text-gray-300">
          {lines.map((line, i) => (
            <li key={i}>{line}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function UpdateCover({ view, onContinue, onRetry, onQuit }: { view: UpdateView; onContinue: () => void; onRetry: () => void; onQuit: () => void }) {
  const { t } = useTranslation();
  if (view.stage === 'idle') return null;
  return (
    <div data-update-cover={view.stage} className="fixed inset-0 z-[100] flex flex-col items-center justify-center bg-gradient-to-br from-sky-50 via-blue-50 to-indigo-100 dark:from-gray-950 dark:via-gray-950 dark:to-gray-900">
      <img src="/velmaris.svg" alt="" width={160} height={160} className="h-40 w-40" />
      <h1 className="mt-2 text-2xl font-semibold text-gray-900 dark:text-gray-100">{t('startup.title')}</h1>
      <div className="mt-6 w-[420px] rounded-xl bg-white/90 p-5 text-center shadow-lg dark:bg-gray-900/90">
        {view.stage === 'checking' && (
          <>
            <p className="text-sm text-gray-700 dark:text-gray-200">{t('update.checking')}</p>
            <div className="mt-3">
              <Dots />
            </div>
            {view.currentVersion && <p className="mt-2 text-xs text-gray-500">{t('update.current', { version: view.currentVersion })}</p>}
            <DebugLog lines={view.log} onErrorCard={false} />
          </>
        )}
        {view.stage === 'updating' && (
          <>
            <div className="flex justify-between text-sm text-gray-700 dark:text-gray-200">
              <span>{t('update.downloading', { version: view.targetVersion ?? '' })}</span>
              <span data-progress>{view.progress}%</span>
            </div>
            <div className="mt-2 h-2 overflow-hidden rounded-full bg-gray-200 dark:bg-gray-700">
              <div className="h-full bg-indigo-500 transition-all" style={{ width: `${view.progress}%` }} />
            </div>
            {view.currentVersion && (
              <p className="mt-2 text-xs text-gray-500">{t('update.fromTo', { from: view.currentVersion, to: view.targetVersion ?? '' })}</p>
            )}
            <DebugLog lines={view.log} onErrorCard={false} />
          </>
        )}
        {view.stage === 'restarting' && (
          <>
            <p className="text-sm font-medium text-gray-800 dark:text-gray-100">{t('update.installed')}</p>
            <p className="text-sm text-gray-600 dark:text-gray-300">{t('update.restarting')}</p>
            <div className="mt-3">
              <Dots />
            </div>
          </>
        )}
        {view.stage === 'error' && (
          <>
            <AlertTriangle className="mx-auto text-amber-500" size={28} aria-hidden />
            <h2 className="mt-1 text-base font-semibold text-gray-900 dark:text-gray-100">{t('update.failed')}</h2>
            <p className="text-xs text-gray-500">
              {view.currentVersion && t('update.current', { version: view.currentVersion })}
              {view.currentVersion && view.targetVersion && ' → '}
              {view.targetVersion && t('update.target', { version: view.targetVersion })}
            </p>
            <p className="mt-3 text-left text-xs font-medium text-gray-600 dark:text-gray-300">{t('update.errorDetails')}</p>
            <pre data-update-error className="mt-1 max-h-40 overflow-y-auto whitespace-pre-wrap break-words rounded bg-red-50 p-2 text-left text-xs text-red-800 dark:bg-red-950/40 dark:text-red-200">
              {view.error}
            </pre>
            <DebugLog lines={view.log} onErrorCard />
            <div className="mt-4 flex justify-end gap-2">
              {view.critical ? (
                <button type="button" className="rounded-md bg-red-600 px-3 py-1.5 text-sm text-white" onClick={onQuit}>
                  {t('update.quit')}
                </button>
              ) : (
                <>
                  <button type="button" className="rounded-md px-3 py-1.5 text-sm text-gray-700 hover:bg-gray-100 dark:text-gray-200 dark:hover:bg-gray-800" onClick={onRetry}>
                    {t('update.retry')}
                  </button>
                  <button type="button" className="rounded-md bg-indigo-600 px-3 py-1.5 text-sm text-white" onClick={onContinue}>
                    {t('update.continue')}
                  </button>
                </>
              )}
            </div>
          </>
        )}
      </div>
    </div>
  );
}

export function UpdateChecker({ deps }: { deps?: UpdateDeps }) {
  const { t } = useTranslation();
  const [view, setView] = useState<UpdateView>(INITIAL_VIEW);
  const [used] = useState(() => deps ?? realUpdateDeps(t));
  useEffect(() => {
    let alive = true;
    void runUpdateFlow(used, setView, () => alive);
    return () => {
      alive = false;
    };
  }, [used]);
  return (
    <UpdateCover
      view={view}
      onContinue={() => setView((v) => ({ ...v, stage: 'idle' }))}
      onRetry={() => window.location.reload()}
      onQuit={() => void invoke('plugin:process|exit', { code: 0 }).catch((error: unknown) => console.warn('[UpdateChecker] Failed to quit:', error))}
    />
  );
}
