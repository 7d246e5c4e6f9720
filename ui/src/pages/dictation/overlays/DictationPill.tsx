// The session pill: a dark capsule showing what the dictation session does,
// or an error card with one remedy. Nothing at all while idle.
import { useTranslation } from 'react-i18next';
import { invoke } from '../../../lib/bridge';
import { bringMainForward, requestNavigation, swallow, useSessionView, type ErrorKind, type SessionView } from './sessionView';
import './overlays.css';

interface Remedy {
  stem: string;
  button: string;
  tint: string;
  run: () => Promise<void>;
}

const cancel = () => swallow(invoke('dictation_cancel'));
const navigateThenCancel = async (request: Parameters<typeof requestNavigation>[0]) => {
  await requestNavigation(request);
  await bringMainForward();
  await cancel();
};

export const REMEDIES: Record<ErrorKind, Remedy> = {
  mic_permission: { stem: 'dictation.error.micPermission', button: 'dictation.error.fixInSettings', tint: '#dc2626', run: () => navigateThenCancel({ target: 'onboarding', step: 1 }) },
  accessibility: { stem: 'dictation.error.accessibility', button: 'dictation.error.fixInSettings', tint: '#d97706', run: () => navigateThenCancel({ target: 'onboarding', step: 2 }) },
  offline: {
    stem: 'dictation.error.offline',
    button: 'dictation.error.tryAgain',
    tint: '#d97706',
    run: async () => {
      await cancel();
      await swallow(invoke('dictation_start'));
    },
  },
  signed_out: { stem: 'dictation.error.signedOut', button: 'dictation.error.signIn', tint: 'hsl(214 100% 42%)', run: () => navigateThenCancel({ target: 'signin' }) },
};

function ErrorCard({ kind }: { kind: ErrorKind }) {
  const { t } = useTranslation();
  const remedy = REMEDIES[kind];
  return (
    <div data-pill-error={kind} className="pill-enter flex w-full max-w-[440px] items-center gap-3 rounded-2xl border border-white/60 bg-[rgba(252,253,254,.92)] p-3 shadow-xl backdrop-blur-xl">
      <span className="flex h-[34px] w-[34px] shrink-0 items-center justify-center rounded-lg text-lg font-bold text-white" style={{ background: remedy.tint }}>
        !
      </span>
      <span className="min-w-0 flex-1">
        <span className="block text-sm font-semibold text-gray-900">{t(`${remedy.stem}.title`)}</span>
        <span className="block text-xs text-gray-600">{t(`${remedy.stem}.subtitle`)}</span>
      </span>
      <button
        type="button"
        className="rounded-md px-2.5 py-1 text-xs font-medium text-white"
        style={{ background: remedy.tint }}
        onClick={(event) => {
          event.stopPropagation();
          void remedy.run();
        }}
      >
        {t(remedy.button)}
      </button>
      <button
        type="button"
        aria-label={t('dictation.pill.dismiss')}
        className="text-gray-400 hover:text-gray-700"
        onClick={(event) => {
          event.stopPropagation();
          void cancel();
        }}
      >
        ×
      </button>
    </div>
  );
}

export function PillView({ view }: { view: SessionView }) {
  const { t } = useTranslation();
  if (view.phase === 'idle') return null;
  if (view.phase === 'error') return view.errorKind && view.errorKind in REMEDIES ? <ErrorCard kind={view.errorKind as ErrorKind} /> : null;
  const onClick = () => {
    if (view.phase === 'listening') void swallow(invoke('dictation_stop'));
    else if (view.phase === 'done') void cancel();
  };
  const fallback = view.done?.raw_fallback === true;
  return (
    <button
      type="button"
      data-pill={view.phase}
      onClick={onClick}
      className={`pill-enter pill-capsule flex h-[46px] max-w-[480px] items-center gap-2.5 rounded-full px-4 text-sm text-white ${view.phase === 'listening' ? 'cursor-pointer' : 'cursor-default'}`}
    >
      {view.phase === 'listening' && (
        <>
          <span className="pill-dot" aria-hidden />
          <span className="pill-bars" aria-hidden>
            {[0, 1, 2, 3, 4].map((i) => (
              <span key={i} style={{ animationDelay: `${i * 0.13}s` }} />
            ))}
          </span>
          <span data-partial className="pill-partial">
            <bdi>{view.partial || t('dictation.pill.listening')}</bdi>
          </span>
        </>
      )}
      {view.phase === 'correcting' && (
        <>
          <span className="pill-sparkle" aria-hidden>
            ✦
          </span>
          <span className="pill-pulse">{t('dictation.pill.polishing')}</span>
        </>
      )}
      {view.phase === 'done' && (
        <>
          <span aria-hidden style={{ color: fallback ? '#fbbf24' : '#4ade80' }}>
            ✓
          </span>
          <span>{fallback ? t('dictation.pill.insertedRaw') : t('dictation.pill.inserted')}</span>
        </>
      )}
    </button>
  );
}

/** The pill window's whole page, anchored at the bottom centre. */
export function DictationPill() {
  const view = useSessionView();
  return (
    <div data-overlay="dictation-pill" className="pill-root fixed inset-x-0 bottom-[6px] flex select-none justify-center">
      <PillView view={view} />
    </div>
  );
}
