// The transcript language: a fixed language, auto-detect, or auto-detect
// translated to English.
import * as Popover from '@radix-ui/react-popover';
import { Languages } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText, logFailure } from '../../lib/bridge';
import { getLanguagePreference } from '../../lib/commands/recording';
import { setLanguagePreference } from '../../lib/commands/settings';
import { LANGUAGE_PREFERENCE_CHANGED } from '../../i18n/i18n';
import { trackEvent } from '../services';
import { AUTO, AUTO_TRANSLATE, languageBadge, languageName, TRANSCRIPT_LANGUAGES } from './languages';

type Mode = 'manual' | 'auto' | 'auto-translate';
const modeOf = (code: string): Mode => (code === AUTO ? 'auto' : code === AUTO_TRANSLATE ? 'auto-translate' : 'manual');

export function useTranscriptLanguage(): [string, (code: string) => void] {
  const [code, setCode] = useState('en');
  useEffect(() => {
    getLanguagePreference()
      .then((stored) => stored && setCode(stored))
      .catch((error: unknown) => logFailure('[Sidebar]', 'Failed to read the language preference', error));
  }, []);
  return [code, setCode];
}

export function LanguagePicker({ code, onChange, disabled }: { code: string; onChange: (code: string) => void; disabled: boolean }) {
  const { t } = useTranslation();
  const lastManual = useRef(modeOf(code) === 'manual' ? code : 'en');
  const mode = modeOf(code);
  if (mode === 'manual') lastManual.current = code;

  const choose = async (next: string) => {
    try {
      await setLanguagePreference(next);
      window.dispatchEvent(new CustomEvent(LANGUAGE_PREFERENCE_CHANGED, { detail: next }));
      onChange(next);
      const name = next === AUTO ? 'Auto Detect (Original Language)' : next === AUTO_TRANSLATE ? 'Auto Detect (Translate to English)' : languageName(next);
      trackEvent('language_selected', { language_code: next, language_name: name ?? 'Unknown', mode: modeOf(next) === 'manual' ? 'manual' : next }).catch(() => {});
      trackEvent('language_selected', { language_code: next, source: 'sidebar', provider_switch: 'cloud' }).catch(() => {});
      toast.success(t('transcript.languagePreferenceSaved'), { description: t('transcript.languageSetTo', { language: name ?? next }) });
    } catch (error) {
      toast.error(t('transcript.failedSaveLanguage'), { description: errorText(error) });
    }
  };

  const modes: [Mode, string, string, string][] = [
    ['manual', 'transcript.modeLanguage', 'transcript.manualModeDescription', lastManual.current],
    ['auto', 'transcript.modeAutoDetect', 'transcript.autoDetectDescription', AUTO],
    ['auto-translate', 'transcript.modeAutoTranslateEN', 'transcript.autoTranslateDescription', AUTO_TRANSLATE],
  ];
  return (
    <Popover.Root>
      <Popover.Trigger
        disabled={disabled}
        aria-label={t('sidebar.language')}
        title={t('sidebar.language')}
        className="flex h-9 items-center gap-1 rounded-lg border border-gray-300 px-2 text-xs font-semibold disabled:opacity-60 dark:border-gray-600"
      >
        <Languages size={14} />
        <span data-language-badge>{languageBadge(code)}</span>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content side="top" className="z-50 w-72 space-y-2 rounded-xl border border-gray-200 bg-white p-3 text-sm shadow-xl dark:border-gray-700 dark:bg-gray-900">
          <div className="flex gap-1" role="tablist">
            {modes.map(([value, label, , target]) => (
              <button
                key={value}
                type="button"
                role="tab"
                aria-selected={mode === value}
                onClick={() => mode !== value && void choose(target)}
                className={`flex-1 rounded-md px-2 py-1 text-xs ${mode === value ? 'bg-gray-900 text-white dark:bg-gray-100 dark:text-gray-900' : 'bg-gray-100 dark:bg-gray-800'}`}
              >
                {t(label)}
              </button>
            ))}
          </div>
          <p className="text-xs text-gray-500">{t(modes.find(([value]) => value === mode)![2])}</p>
          {mode === 'manual' && (
            <select
              aria-label={t('transcript.modeLanguage')}
              value={code}
              onChange={(e) => void choose(e.target.value)}
              className="w-full rounded-lg border border-gray-300 px-2 py-1.5 dark:border-gray-600 dark:bg-gray-800"
            >
              {TRANSCRIPT_LANGUAGES.map(([c, name]) => (
                <option key={c} value={c}>
                  {name}
                </option>
              ))}
            </select>
          )}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
