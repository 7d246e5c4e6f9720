// The diagnostics dialog: every check run at once, per-section re-runs,
// fixes, and the text report copied to the clipboard.
import { CheckCircle2, Circle, Loader2, RefreshCw, XCircle, AlertTriangle } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText, invoke } from '../../../lib/bridge';
import { buttonClass, primaryButtonClass } from '../controls';
import { DialogFrame } from '../DialogFrame';
import { CHECKS, initialState, readLastRecordingError, runCheck, type CheckDefinition, type CheckEnvironment } from './checks';
import { diagnosticsReport, passedCount, SECTIONS, type CheckSection, type CheckState } from './diagnosticsReport';

const ICONS = {
  pending: <Circle className="h-4 w-4 text-gray-400" aria-hidden />,
  running: <Loader2 className="h-4 w-4 animate-spin text-blue-600" aria-hidden />,
  pass: <CheckCircle2 className="h-4 w-4 text-green-600" aria-hidden />,
  warn: <AlertTriangle className="h-4 w-4 text-yellow-600" aria-hidden />,
  fail: <XCircle className="h-4 w-4 text-red-600" aria-hidden />,
};

const settled = (checks: readonly CheckState[]) => checks.every((c) => c.status !== 'pending' && c.status !== 'running');

export function DiagnosticsDialog({ open, onClose, env, version }: { open: boolean; onClose: () => void; env: CheckEnvironment; version: string | null }) {
  const { t } = useTranslation();
  const [checks, setChecks] = useState<CheckState[]>(() => CHECKS.map(initialState));
  const [copied, setCopied] = useState(false);
  const envRef = useRef(env);
  envRef.current = env;

  const put = (id: string, patch: Partial<CheckState>) => setChecks((all) => all.map((c) => (c.id === id ? { ...c, ...patch } : c)));

  const run = useCallback((definitions: readonly CheckDefinition[]) => {
    const ids = new Set(definitions.map((d) => d.id));
    setChecks((all) => all.map((c) => (ids.has(c.id) ? { ...c, status: 'running', detail: '' } : c)));
    for (const definition of definitions) {
      void runCheck(definition, envRef.current).then((result) => put(definition.id, result));
    }
  }, []);

  useEffect(() => {
    if (open) run(CHECKS);
  }, [open, run]);

  const fix = async (definition: CheckDefinition) => {
    put(definition.id, { fixing: true });
    await definition.fix?.(envRef.current).catch(() => {});
    put(definition.id, { fixing: false, status: 'running' });
    put(definition.id, await runCheck(definition, envRef.current, 'Check failed'));
  };

  const copy = async () => {
    const logs = await invoke<string>('read_recent_logs', { maxBytes: 200000 }).then(
      (text) => ({ text }),
      (error) => ({ error: errorText(error) }),
    );
    const text = diagnosticsReport({ checks, version, lastRecordingError: readLastRecordingError(), logs });
    try {
      await navigator.clipboard.writeText(text);
      setCopied(true);
      toast.success(t('settings.diagnostics.copyResults'));
      setTimeout(() => setCopied(false), 2000);
    } catch {
      toast.error(t('settings.diagnostics.copyFailed'));
    }
  };

  const passed = passedCount(checks);
  const done = settled(checks);

  const sectionBlock = (section: { id: CheckSection; label: string; groups: readonly string[] }) => {
    const inSection = checks.filter((c) => c.section === section.id);
    return (
      <div key={section.id} data-diagnostics-section={section.id} className="rounded-md border border-gray-200 p-3 dark:border-gray-700">
        <div className="flex items-center justify-between">
          <h4 className="font-semibold">{t(section.id === 'local' ? 'settings.diagnostics.local' : 'settings.diagnostics.cloud')}</h4>
          <div className="flex items-center gap-2 text-sm text-gray-600">
            {settled(inSection) ? `${passedCount(inSection)}/${inSection.length}` : null}
            <button type="button" aria-label={t('settings.diagnostics.rerunSection')} onClick={() => run(CHECKS.filter((d) => d.section === section.id))}>
              <RefreshCw className="h-4 w-4" aria-hidden />
            </button>
          </div>
        </div>
        {section.groups.map((group) => {
          const inGroup = inSection.filter((c) => c.group === group);
          if (inGroup.length === 0) return null;
          return (
            <div key={group} className="mt-2">
              <div className="text-xs font-semibold uppercase text-gray-500">{group}</div>
              {inGroup.map((check) => {
                const definition = CHECKS.find((d) => d.id === check.id)!;
                return (
                  <div key={check.id} data-check={check.id} data-status={check.status} className="flex items-center gap-2 py-1 text-sm">
                    {ICONS[check.status]}
                    <span className="flex-1">{check.name}</span>
                    <span className="max-w-[140px] truncate text-xs text-gray-600" title={check.detail}>
                      {check.detail}
                    </span>
                    {check.fixable && (check.status === 'fail' || check.status === 'warn') ? (
                      <button type="button" className={buttonClass} disabled={check.fixing} onClick={() => void fix(definition)}>
                        {check.fixLabel ?? 'Fix'}
                      </button>
                    ) : null}
                  </div>
                );
              })}
            </div>
          );
        })}
      </div>
    );
  };

  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      title={t('settings.diagnostics.title')}
      description={`${t('settings.diagnostics.subtitle')}${version ? ` — v${version}` : ''}`}
      footer={
        <>
          <span className="flex-1 text-sm" data-diagnostics-summary>
            {done ? t('settings.diagnostics.passed', { passed, total: checks.length }) : t('settings.diagnostics.running')}
          </span>
          <button type="button" className={buttonClass} onClick={() => run(CHECKS)}>
            {t('settings.diagnostics.runAgain')}
          </button>
          <button type="button" className={primaryButtonClass} disabled={!done} onClick={() => void copy()}>
            {t(copied ? 'settings.diagnostics.copied' : 'settings.diagnostics.copyResults')}
          </button>
        </>
      }
    >
      {SECTIONS.map(sectionBlock)}
    </DialogFrame>
  );
}
