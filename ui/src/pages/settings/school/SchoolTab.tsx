// The School Mode tab: the school-mode switch and, while on, the classes
// link, the education levels and the country.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { getCountry, getEducationLevels, setCountry, setEducationLevels } from '../../../lib/commands/preferences';
import { Card, inputClass, logError, Toggle } from '../controls';
import { useSchoolModeSwitch } from '../settingsAccount';

const LEVELS = ['high_school', 'undergraduate', 'graduate', 'other'] as const;

export function SchoolTab() {
  const { t } = useTranslation();
  const [enabled, setEnabled] = useSchoolModeSwitch();
  const [levels, setLevels] = useState<string[]>([]);
  const [country, setCountryValue] = useState('');

  useEffect(() => {
    getEducationLevels().then((stored) => setLevels((stored ?? '').split(',').filter(Boolean)), () => setLevels([]));
    getCountry().then((stored) => setCountryValue(stored ?? ''), () => setCountryValue(''));
  }, []);

  const toggleLevel = (level: string) => {
    const next = levels.includes(level) ? levels.filter((l) => l !== level) : [...levels, level];
    setLevels(next);
    setEducationLevels(next.join(',')).catch((error) => logError('Failed to persist education levels:', error));
  };

  const changeCountry = (value: string) => {
    setCountryValue(value);
    setCountry(value).catch((error) => logError('Failed to persist country:', error));
  };

  return (
    <>
      <Card
        title={t('settings.school.title')}
        description={t('settings.school.description')}
        action={<Toggle checked={enabled} onChange={setEnabled} label={t('settings.school.toggle')} />}
      />
      {enabled ? (
        <>
          <Link to="/school-mode" className="block rounded-lg border border-gray-200 p-4 hover:bg-gray-50 dark:border-gray-700 dark:hover:bg-gray-800">
            <div className="font-medium">{t('settings.school.manageClasses')}</div>
            <div className="text-sm text-gray-600 dark:text-gray-400">{t('settings.school.manageClassesDescription')}</div>
          </Link>
          <Card title={t('settings.school.levelTitle')} description={t('settings.school.levelDescription')}>
            <div className="flex flex-wrap gap-2">
              {LEVELS.map((level) => (
                <button
                  key={level}
                  type="button"
                  aria-pressed={levels.includes(level)}
                  onClick={() => toggleLevel(level)}
                  className={`rounded-full border px-3 py-1 text-sm ${levels.includes(level) ? 'border-blue-600 bg-blue-50 text-blue-700' : 'border-gray-300'}`}
                >
                  {t(`settings.school.level.${level}`)}
                </button>
              ))}
            </div>
          </Card>
          <Card title={t('settings.school.countryTitle')} description={t('settings.school.countryDescription')}>
            <input className={inputClass} aria-label={t('settings.school.countryTitle')} value={country} onChange={(e) => setCountryValue(e.target.value)} onBlur={(e) => changeCountry(e.target.value.trim())} />
          </Card>
        </>
      ) : null}
    </>
  );
}
