// The two activation modes as cards, the chosen one marked.
import { useTranslation } from 'react-i18next';
import type { DictationSettings } from '../settingsAccount';

const MODES = ['toggle', 'push_to_talk'] as const;

export function ModeCards({ mode, onChange }: { mode: DictationSettings['mode']; onChange: (mode: DictationSettings['mode']) => void }) {
  const { t } = useTranslation();
  return (
    <div className="grid gap-3 sm:grid-cols-2">
      {MODES.map((value) => (
        <button
          key={value}
          type="button"
          aria-pressed={mode === value}
          onClick={() => onChange(value)}
          className={`rounded-md border p-3 text-left ${mode === value ? 'border-blue-600 bg-blue-50 dark:bg-blue-950' : 'border-gray-300 dark:border-gray-600'}`}
        >
          <div className="font-medium">{t(`settings.dictation.mode.${value}`)}</div>
          <div className="text-sm text-gray-600 dark:text-gray-400">{t(`settings.dictation.mode.${value}Description`)}</div>
        </button>
      ))}
    </div>
  );
}
