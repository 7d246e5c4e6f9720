// The hotkey button: shows the hotkey, and while capturing takes the next key
// press in the window as the new one (Escape cancels).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { acceleratorFor, displayHotkey } from './hotkey';

export function HotkeyCapture({ hotkey, onChange }: { hotkey: string; onChange: (accelerator: string) => void }) {
  const { t } = useTranslation();
  const [capturing, setCapturing] = useState(false);

  useEffect(() => {
    if (!capturing) return;
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      if (event.code === 'Escape' || event.key === 'Escape') return setCapturing(false);
      const accelerator = acceleratorFor(event);
      if (!accelerator) return;
      onChange(accelerator);
      setCapturing(false);
    };
    const onBlur = () => setCapturing(false);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', onBlur);
    };
  }, [capturing, onChange]);

  return (
    <div>
      <button
        type="button"
        data-hotkey-capture
        aria-pressed={capturing}
        onClick={() => setCapturing(!capturing)}
        className={`min-w-32 rounded-md border px-4 py-2 font-mono text-sm ${capturing ? 'animate-pulse border-blue-600' : 'border-gray-300 dark:border-gray-600'}`}
      >
        {capturing ? t('settings.dictation.pressKeys') : displayHotkey(hotkey)}
      </button>
      <p className="mt-1 text-xs text-gray-600 dark:text-gray-400">{t('settings.dictation.captureHint')}</p>
    </div>
  );
}
