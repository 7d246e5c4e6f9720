// The applications whose on-screen text is never read: chips with a delete
// button and a field to add one (a name already listed, in any case, is not added twice).
import { X } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { buttonClass, inputClass } from '../controls';

export function withExclusion(list: readonly string[], name: string): string[] {
  const trimmed = name.trim();
  if (!trimmed || list.some((entry) => entry.toLowerCase() === trimmed.toLowerCase())) return [...list];
  return [...list, trimmed];
}

export function ExclusionEditor({ names, onChange }: { names: readonly string[]; onChange: (names: string[]) => void }) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState('');
  const add = () => {
    onChange(withExclusion(names, draft));
    setDraft('');
  };
  return (
    <div className="space-y-2">
      <div className="text-sm font-medium">{t('settings.dictation.excludedApps')}</div>
      <div className="flex flex-wrap gap-2">
        {names.map((name) => (
          <span key={name} className="inline-flex items-center gap-1 rounded-full bg-gray-100 px-2 py-0.5 text-sm dark:bg-gray-800">
            {name}
            <button type="button" aria-label={`${t('settings.dictionary.delete')}: ${name}`} onClick={() => onChange(names.filter((n) => n !== name))}>
              <X className="h-3 w-3" aria-hidden />
            </button>
          </span>
        ))}
      </div>
      <div className="flex gap-2">
        <input
          className={inputClass}
          placeholder={t('settings.dictation.addApp')}
          aria-label={t('settings.dictation.addApp')}
          value={draft}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && add()}
        />
        <button type="button" className={buttonClass} disabled={!draft.trim()} onClick={add}>
          {t('settings.dictation.create')}
        </button>
      </div>
    </div>
  );
}
