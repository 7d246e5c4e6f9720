// The first-time set-up of dictation in six steps: what it does, the
// microphone, the permission to insert text, screen context, the hotkey, and
// a first try.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../../../lib/bridge';
import { buttonClass, logError, primaryButtonClass, ToggleRow } from '../controls';
import type { DictationState } from '../settingsAccount';
import { ExclusionEditor } from './ExclusionEditor';
import { displayHotkey, HOTKEY_PRESETS } from './hotkey';
import { HotkeyCapture } from './HotkeyCapture';
import { ModeCards } from './ModeCards';

export const ONBOARDING_STEPS = 6;
export const ACCESSIBILITY_POLL_MS = 1500;
const O = 'dictation.onboarding.';

export const clampStep = (step: number) => Math.min(ONBOARDING_STEPS - 1, Math.max(0, Math.round(step)));

/** Asks the web view for the microphone and lets it go at once. */
async function askMicrophone(): Promise<boolean> {
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    stream.getTracks().forEach((track) => track.stop());
    return true;
  } catch {
    return false;
  }
}

export function OnboardingWizard({ dictation, initialStep }: { dictation: DictationState; initialStep: number }) {
  const { t } = useTranslation();
  const [step, setStep] = useState(clampStep(initialStep));
  const [mic, setMic] = useState<boolean | null>(null);
  const [accessibility, setAccessibility] = useState(false);
  const settings = dictation.config?.settings ?? null;

  useEffect(() => {
    if (dictation.requestedOnboardingStep !== null) setStep(clampStep(dictation.requestedOnboardingStep));
  }, [dictation.requestedOnboardingStep]);

  useEffect(() => {
    if (step !== 2 || accessibility) return;
    let live = true;
    const check = () =>
      invoke<boolean>('dictation_check_accessibility_permission').then(
        (granted) => live && granted && setAccessibility(true),
        () => {},
      );
    void check();
    const timer = setInterval(check, ACCESSIBILITY_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [step, accessibility]);

  const finish = async () => {
    try {
      await dictation.setEnabled(true);
      await dictation.completeOnboarding();
    } catch (error) {
      logError('Failed to finish dictation onboarding:', error);
      return;
    }
    await invoke('dictation_start').catch(() => {});
  };

  const update = (change: Parameters<DictationState['updateSettings']>[0]) =>
    void dictation.updateSettings(change).catch((error) => logError('Failed to update dictation settings:', error));
  const blocked = (step === 1 && mic !== true) || (step === 2 && !accessibility);
  const hotkey = settings ? displayHotkey(settings.hotkey) : 'F9';

  const body = [
    <div key={0} className="space-y-3">
      <h3 className="text-lg font-semibold">{t(`${O}introTitle`)}</h3>
      <p className="text-sm text-gray-600 dark:text-gray-400">{t(`${O}introBody`)}</p>
      <div className="grid gap-3 sm:grid-cols-3">
        <Tile title={t(`${O}youSay`)}>
          <em>{t(`${O}sample`)}</em>
        </Tile>
        <Tile title={t(`${O}polishes`)}>{t(`${O}polishesBody`)}</Tile>
        <Tile title={t(`${O}types`)}>{t(`${O}typed`)}</Tile>
      </div>
    </div>,
    <div key={1} className="space-y-3">
      <h3 className="text-lg font-semibold">{t(`${O}micTitle`)}</h3>
      <p className="text-sm text-gray-600 dark:text-gray-400">{t(`${O}micBody`)}</p>
      <button type="button" className={buttonClass} onClick={() => void askMicrophone().then(setMic)}>
        {t(`${O}allowMic`)}
      </button>
      {mic === true ? <p className="text-sm text-green-700">{t(`${O}micGranted`)}</p> : null}
      {mic === false ? <p className="text-sm text-red-600">{t(`${O}micDenied`)}</p> : null}
    </div>,
    <div key={2} className="space-y-3">
      <h3 className="text-lg font-semibold">{t(`${O}axTitle`)}</h3>
      <p className="text-sm text-gray-600 dark:text-gray-400">{t(`${O}axBody`)}</p>
      <p className="text-sm text-gray-600 dark:text-gray-400">{t(`${O}axReassurance`)}</p>
      {accessibility ? (
        <p className="text-sm text-green-700">{t(`${O}axGranted`)}</p>
      ) : (
        <>
          <ol className="list-decimal pl-5 text-sm">
            <li>{t(`${O}axStep1`)}</li>
            <li>{t(`${O}axStep2`)}</li>
            <li>{t(`${O}axStep3`)}</li>
          </ol>
          <button type="button" className={buttonClass} onClick={() => void invoke('dictation_open_accessibility_settings').catch(() => {})}>
            {t(`${O}openSystemSettings`)}
          </button>
          <p className="text-sm text-gray-600">{t(`${O}waiting`)}</p>
        </>
      )}
    </div>,
    <div key={3} className="space-y-3">
      <h3 className="text-lg font-semibold">{t(`${O}contextTitle`)}</h3>
      <p className="text-sm text-gray-600 dark:text-gray-400">{t('settings.dictation.screenContextBody')}</p>
      <p className="text-xs text-gray-600 dark:text-gray-400">{t('settings.dictation.screenContextNote')}</p>
      {settings ? (
        <>
          <ToggleRow title={t(`${O}readNearby`)} checked={settings.screen_context_enabled} onChange={(on) => update({ screen_context_enabled: on })} />
          {settings.screen_context_enabled ? (
            <ExclusionEditor names={settings.screen_context_exclusions} onChange={(names) => update({ screen_context_exclusions: names })} />
          ) : null}
        </>
      ) : null}
    </div>,
    <div key={4} className="space-y-3">
      <h3 className="text-lg font-semibold">{t(`${O}hotkeyTitle`)}</h3>
      <p className="text-sm text-gray-600 dark:text-gray-400">{t(`${O}hotkeyBody`)}</p>
      {settings ? (
        <>
          <HotkeyCapture hotkey={settings.hotkey} onChange={(accelerator) => update({ hotkey: accelerator })} />
          <div className="flex flex-wrap gap-2">
            {HOTKEY_PRESETS.map((preset) => (
              <button
                key={preset}
                type="button"
                aria-pressed={settings.hotkey === preset}
                onClick={() => update({ hotkey: preset })}
                className={`rounded-full border px-3 py-1 font-mono text-sm ${settings.hotkey === preset ? 'border-blue-600 bg-blue-50' : 'border-gray-300'}`}
              >
                {displayHotkey(preset)}
              </button>
            ))}
          </div>
          <ModeCards mode={settings.mode} onChange={(mode) => update({ mode })} />
        </>
      ) : null}
    </div>,
    <div key={5} className="space-y-3">
      <h3 className="text-lg font-semibold">{t(`${O}tryTitle`)}</h3>
      <p className="text-sm text-gray-600 dark:text-gray-400">{t(`${O}tryBody`, { hotkey })}</p>
      <p className="text-sm italic">“{t(`${O}sample`)}”</p>
    </div>,
  ][step];

  return (
    <section data-onboarding-step={step} className="rounded-lg border border-blue-200 bg-white p-5 shadow-sm dark:border-blue-900 dark:bg-gray-900">
      <div className="mb-4 flex items-center justify-between">
        <span className="text-xs text-gray-600">{t(`${O}stepOf`, { current: step + 1, total: ONBOARDING_STEPS })}</span>
        <span className="flex gap-1" aria-hidden>
          {Array.from({ length: ONBOARDING_STEPS }, (_, i) => (
            <span key={i} className={`h-1.5 rounded-full ${i === step ? 'w-5 bg-blue-600' : 'w-1.5 bg-gray-300'}`} />
          ))}
        </span>
      </div>
      {body}
      <footer className="mt-5 flex items-center gap-2">
        <button type="button" className={`${buttonClass} ${step === 0 ? 'invisible' : ''}`} onClick={() => setStep(step - 1)}>
          {t('settings.back')}
        </button>
        <div className="flex-1" />
        {step === 3 ? (
          <button type="button" className={buttonClass} onClick={() => setStep(4)}>
            {t(`${O}skip`)}
          </button>
        ) : null}
        <button
          type="button"
          className={primaryButtonClass}
          disabled={blocked}
          onClick={() => (step === ONBOARDING_STEPS - 1 ? void finish() : setStep(step + 1))}
        >
          {t(step === 0 ? `${O}setUp` : step === ONBOARDING_STEPS - 1 ? `${O}finish` : `${O}next`)}
        </button>
      </footer>
    </section>
  );
}

function Tile({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <div className="rounded-md bg-gray-50 p-3 text-sm dark:bg-gray-800">
      <div className="mb-1 font-medium">{title}</div>
      <div className="text-gray-700 dark:text-gray-300">{children}</div>
    </div>
  );
}
