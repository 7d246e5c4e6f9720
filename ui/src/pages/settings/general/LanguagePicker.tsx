// The interface-language drop-down: the languages by their native names.
import { Check, ChevronDown } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { INTERFACE_LANGUAGES } from '../../../i18n/languages';

export function LanguagePicker({ current, onChoose }: { current: string; onChoose: (code: string) => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [open]);
  const shown = INTERFACE_LANGUAGES.find((l) => l.code === current) ?? INTERFACE_LANGUAGES[0];
  return (
    <div ref={box} className="relative inline-block">
      <button
        type="button"
        aria-label={t('settings.general.changeLanguage')}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="inline-flex min-w-48 items-center justify-between gap-2 rounded-md border border-gray-300 bg-white px-3 py-1.5 text-sm dark:border-gray-600 dark:bg-gray-800"
      >
        {shown.nativeName}
        <ChevronDown className="h-4 w-4" aria-hidden />
      </button>
      {open ? (
        <ul role="listbox" className="absolute z-20 mt-1 max-h-[280px] w-full overflow-y-auto rounded-md border border-gray-200 bg-white py-1 shadow-lg dark:border-gray-700 dark:bg-gray-800">
          {INTERFACE_LANGUAGES.map((language) => (
            <li
              key={language.code}
              role="option"
              lang={language.code}
              aria-selected={language.code === current}
              onClick={() => {
                setOpen(false);
                if (language.code !== current) onChoose(language.code);
              }}
              className="flex cursor-pointer items-center justify-between px-3 py-1.5 text-sm hover:bg-gray-100 dark:hover:bg-gray-700"
            >
              {language.nativeName}
              {language.code === current ? <Check className="h-4 w-4" aria-hidden /> : null}
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
