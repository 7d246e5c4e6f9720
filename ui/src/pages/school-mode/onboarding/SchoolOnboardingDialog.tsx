// The set-up wizard of school mode: education, school and country, term,
// then how to add the classes. Closing it skips.
import * as Dialog from '@radix-ui/react-dialog';
import { CalendarDays, GraduationCap, ImageUp } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { errorText } from '../../../lib/bridge';
import * as school from '../../../lib/commands/school';
import { schedulePushSchool } from '../../../lib/cloud/schoolSync';
import { useSchoolMode } from '../SchoolModeContext';
import { addDays, localDay } from '../schedule';
import { countriesIn, EDUCATION_LEVELS, flagOf, isCountryCode, matchCountries, parseLevels, regionOf, serialiseLevels, TERM_KINDS, type TermKind } from './choices';

const SEARCH_PAUSE_MS = 250;

function SchoolSearch({ country, onChoose }: { country: string | null; onChoose: (s: school.SchoolRow) => void }) {
  const { t } = useTranslation();
  const [query, setQuery] = useState('');
  const [found, setFound] = useState<school.SchoolRow[]>([]);
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const q = query.trim();
    if (!q) {
      setFound([]);
      return;
    }
    const timer = setTimeout(() => {
      school
        .listSchools(q, 5)
        .then((list) => setFound(list ?? []))
        .catch(() => setFound([]));
    }, SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [query]);
  useEffect(() => {
    const close = (event: MouseEvent) => box.current && !box.current.contains(event.target as Node) && setOpen(false);
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, []);
  const q = query.trim();
  const exact = found.some((s) => s.name.toLowerCase() === q.toLowerCase());
  const choose = (s: school.SchoolRow) => {
    setQuery(s.name);
    setOpen(false);
    onChoose(s);
  };
  return (
    <div ref={box} className="relative">
      <input
        className="w-full rounded-md border border-gray-200 px-3 py-2 text-sm dark:border-gray-700 dark:bg-gray-800"
        placeholder={t('schoolMode.wizard.schoolSearch')}
        aria-label={t('schoolMode.wizard.schoolSearch')}
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setOpen(true);
        }}
      />
      {open && q && (
        <ul role="listbox" className="absolute z-10 mt-1 w-full rounded-md border border-gray-200 bg-white shadow-lg dark:border-gray-700 dark:bg-gray-900">
          {found.map((s) => (
            <li key={s.id}>
              <button type="button" role="option" aria-selected={false} className="w-full px-3 py-1.5 text-left text-sm hover:bg-gray-100 dark:hover:bg-gray-800" onClick={() => choose(s)}>
                {s.name}
              </button>
            </li>
          ))}
          {!exact && (
            <li>
              <button
                type="button"
                disabled={!country}
                className="w-full px-3 py-1.5 text-left text-sm text-indigo-600 hover:bg-gray-100 disabled:opacity-50 dark:hover:bg-gray-800"
                onClick={() =>
                  school
                    .createOrFindSchool(q, country)
                    .then((made) => {
                      choose(made);
                      schedulePushSchool();
                    })
                    .catch((error: unknown) => console.warn('[SchoolOnboarding] create school failed:', error))
                }
              >
                {t('schoolMode.wizard.createSchool', { name: q })}
              </button>
            </li>
          )}
        </ul>
      )}
    </div>
  );
}

function CountryPicker({ value, onChange }: { value: string | null; onChange: (code: string) => void }) {
  const { t, i18n } = useTranslation();
  const all = useMemo(() => countriesIn(i18n.language), [i18n.language]);
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const close = (event: MouseEvent) => box.current && !box.current.contains(event.target as Node) && setOpen(false);
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, []);
  const chosen = all.find((c) => c.code === value);
  return (
    <div ref={box} className="relative">
      <div className="flex items-center gap-2 rounded-md border border-gray-200 px-3 py-2 dark:border-gray-700">
        {value && <span aria-hidden>{flagOf(value)}</span>}
        <input
          className="flex-1 bg-transparent text-sm outline-none"
          placeholder={chosen?.name ?? t('schoolMode.wizard.country')}
          aria-label={t('schoolMode.wizard.country')}
          value={text}
          onFocus={() => setOpen(true)}
          onChange={(e) => {
            setText(e.target.value);
            setOpen(true);
          }}
        />
      </div>
      {open && (
        <ul role="listbox" className="absolute z-10 mt-1 max-h-48 w-full overflow-y-auto rounded-md border border-gray-200 bg-white shadow-lg dark:border-gray-700 dark:bg-gray-900">
          {matchCountries(all, text).map((c) => (
            <li key={c.code}>
              <button
                type="button"
                role="option"
                aria-selected={c.code === value}
                className="w-full px-3 py-1.5 text-left text-sm hover:bg-gray-100 dark:hover:bg-gray-800"
                onClick={() => {
                  onChange(c.code);
                  setText('');
                  setOpen(false);
                }}
              >
                {flagOf(c.code)} {c.name}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function SchoolOnboardingDialog() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const { showOnboarding, skipOnboarding, completeOnboarding, activeSchool, setActiveSchool, setActiveTerm } = useSchoolMode();
  const [step, setStep] = useState(0);
  const [levels, setLevels] = useState<Set<string>>(new Set());
  const [country, setCountry] = useState<string | null>(null);
  const [label, setLabel] = useState('');
  const [kind, setKind] = useState<TermKind>('semester');
  const today = localDay(new Date());
  const [startsOn, setStartsOn] = useState(today);
  const [endsOn, setEndsOn] = useState(addDays(today, TERM_KINDS.semester));
  const [datesOpen, setDatesOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!showOnboarding) return;
    setStep(0);
    setLabel('');
    setKind('semester');
    setStartsOn(today);
    setEndsOn(addDays(today, TERM_KINDS.semester));
    setDatesOpen(false);
    setError(null);
    school.getEducationLevels().then((stored) => setLevels(new Set(parseLevels(stored)))).catch(() => {});
    school
      .getCountry()
      .then((stored) => setCountry(isCountryCode(stored) ? stored : regionOf(navigator.language)))
      .catch(() => setCountry(regionOf(navigator.language)));
    // Fresh inputs each time the wizard opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [showOnboarding]);

  // Until the dates are opened, the end follows the kind's length.
  useEffect(() => {
    if (!datesOpen) setEndsOn(addDays(startsOn, TERM_KINDS[kind]));
  }, [kind, startsOn, datesOpen]);

  const run = async (work: () => Promise<void>) => {
    setError(null);
    try {
      await work();
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  const finish = (state?: { openImport?: boolean; openManual?: boolean }) => {
    completeOnboarding();
    if (state) navigate('/school-mode', { state });
  };
  const countryName = (code: string | null) => (code ? (countriesIn(i18n.language).find((c) => c.code === code)?.name ?? code) : null);
  const primary = 'rounded-md bg-indigo-600 px-3 py-1.5 text-sm text-white disabled:opacity-50';
  const quiet = 'rounded-md px-3 py-1.5 text-sm text-gray-600 hover:bg-gray-100 disabled:opacity-50 dark:text-gray-300 dark:hover:bg-gray-800';

  return (
    <Dialog.Root open={showOnboarding} onOpenChange={(open) => !open && skipOnboarding()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/30 backdrop-blur-sm" />
        <Dialog.Content data-school-wizard={step} className="fixed left-1/2 top-1/2 z-50 w-[520px] -translate-x-1/2 -translate-y-1/2 rounded-xl bg-white p-6 shadow-xl dark:bg-gray-900">
          <Dialog.Title className="text-lg font-semibold text-gray-900 dark:text-gray-100">{t('schoolMode.wizard.title')}</Dialog.Title>
          <div className="mt-4 flex flex-col gap-3 text-sm text-gray-700 dark:text-gray-200">
            {step === 0 && (
              <>
                <Dialog.Description>{t('schoolMode.wizard.intro')}</Dialog.Description>
                <div className="grid grid-cols-3 gap-2 text-xs">
                  {[
                    [GraduationCap, 'schoolMode.wizard.featureSchool'],
                    [CalendarDays, 'schoolMode.wizard.featureWeek'],
                    [ImageUp, 'schoolMode.wizard.featureImport'],
                  ].map(([Icon, key]) => {
                    const I = Icon as typeof GraduationCap;
                    return (
                      <div key={key as string} className="flex flex-col items-center gap-1 rounded-lg bg-gray-50 p-3 text-center dark:bg-gray-800">
                        <I size={18} className="text-indigo-500" aria-hidden />
                        {t(key as string)}
                      </div>
                    );
                  })}
                </div>
                <div className="flex justify-end gap-2">
                  <button type="button" className={quiet} onClick={skipOnboarding}>
                    {t('schoolMode.wizard.skipForNow')}
                  </button>
                  <button type="button" className={primary} onClick={() => setStep(1)}>
                    {t('schoolMode.wizard.getStarted')}
                  </button>
                </div>
              </>
            )}
            {step === 1 && (
              <>
                <Dialog.Description>{t('schoolMode.wizard.educationQuestion')}</Dialog.Description>
                <div className="flex flex-wrap gap-1.5">
                  {EDUCATION_LEVELS.map((level) => (
                    <button
                      key={level}
                      type="button"
                      aria-pressed={levels.has(level)}
                      className={`rounded-full border px-3 py-1 text-xs ${levels.has(level) ? 'border-indigo-600 bg-indigo-600 text-white' : 'border-gray-200 dark:border-gray-700'}`}
                      onClick={() =>
                        setLevels((set) => {
                          const next = new Set(set);
                          if (!next.delete(level)) next.add(level);
                          return next;
                        })
                      }
                    >
                      {t(`schoolMode.level.${level}`)}
                    </button>
                  ))}
                </div>
                <div className="flex justify-end gap-2">
                  <button type="button" className={quiet} onClick={() => setStep(2)}>
                    {t('schoolMode.wizard.skip')}
                  </button>
                  <button type="button" className={primary} onClick={() => run(async () => {
                    await school.setEducationLevels(serialiseLevels(levels));
                    setStep(2);
                  })}>
                    {t('schoolMode.wizard.next')}
                  </button>
                </div>
              </>
            )}
            {step === 2 && (
              <>
                <Dialog.Description>{t('schoolMode.wizard.schoolQuestion')}</Dialog.Description>
                <SchoolSearch
                  country={country}
                  onChoose={(s) => {
                    const code = isCountryCode(s.country ?? null) ? (s.country as string) : null;
                    setActiveSchool({ id: s.id, name: s.name, country: code ?? country });
                    if (code) setCountry(code);
                  }}
                />
                <CountryPicker value={country} onChange={setCountry} />
                {!country && <p className="text-xs text-amber-700">{t('schoolMode.wizard.pickCountry')}</p>}
                {activeSchool && (
                  <p data-school-ready className="text-xs text-green-700">
                    {country ? t('schoolMode.wizard.readyWithCountry', { name: activeSchool.name, country: countryName(country) }) : t('schoolMode.wizard.ready', { name: activeSchool.name })}
                  </p>
                )}
                <div className="flex justify-end gap-2">
                  <button type="button" disabled={!country} className={quiet} onClick={() => run(async () => {
                    await school.setCountry(country!);
                    setActiveSchool(null);
                    setStep(4);
                  })}>
                    {t('schoolMode.wizard.skip')}
                  </button>
                  <button type="button" disabled={!activeSchool || !country} className={primary} onClick={() => run(async () => {
                    await school.setCountry(country!);
                    setStep(3);
                  })}>
                    {t('schoolMode.wizard.next')}
                  </button>
                </div>
              </>
            )}
            {step === 3 && (
              <>
                <Dialog.Description>
                  {t('schoolMode.wizard.termQuestion')} {t('schoolMode.wizard.termHint', { schoolName: activeSchool?.name ?? '' })}
                </Dialog.Description>
                <input className="rounded-md border border-gray-200 px-3 py-2 text-sm dark:border-gray-700 dark:bg-gray-800" placeholder={t('schoolMode.wizard.termLabel')} aria-label={t('schoolMode.wizard.termLabel')} value={label} onChange={(e) => setLabel(e.target.value)} />
                <div className="flex flex-wrap gap-1.5">
                  {(Object.keys(TERM_KINDS) as TermKind[]).map((k) => (
                    <button key={k} type="button" aria-pressed={kind === k} className={`rounded-full border px-3 py-1 text-xs ${kind === k ? 'border-indigo-600 bg-indigo-600 text-white' : 'border-gray-200 dark:border-gray-700'}`} onClick={() => setKind(k)}>
                      {t(`schoolMode.termKind.${k}`)}
                    </button>
                  ))}
                </div>
                <button type="button" className="self-start text-xs text-indigo-600 hover:underline" onClick={() => setDatesOpen(!datesOpen)}>
                  {datesOpen ? t('schoolMode.wizard.hideDates') : t('schoolMode.wizard.adjustDates')}
                </button>
                {datesOpen && (
                  <div className="flex gap-2">
                    <input type="date" aria-label={t('schoolMode.form.startsOn')} className="rounded-md border border-gray-200 px-2 py-1 dark:border-gray-700 dark:bg-gray-800" value={startsOn} onChange={(e) => setStartsOn(e.target.value)} />
                    <input type="date" aria-label={t('schoolMode.form.endsOn')} className="rounded-md border border-gray-200 px-2 py-1 dark:border-gray-700 dark:bg-gray-800" value={endsOn} onChange={(e) => setEndsOn(e.target.value)} />
                  </div>
                )}
                <div className="flex justify-end gap-2">
                  <button type="button" className={quiet} onClick={() => setStep(2)}>
                    {t('schoolMode.back')}
                  </button>
                  <button type="button" className={quiet} onClick={() => {
                    setActiveTerm(null);
                    setStep(4);
                  }}>
                    {t('schoolMode.wizard.skip')}
                  </button>
                  <button type="button" disabled={!label.trim() || !activeSchool} className={primary} onClick={() => run(async () => {
                    const term = await school.createOrFindTerm({ schoolId: activeSchool!.id, label: label.trim(), kind, startsOn, endsOn });
                    setActiveTerm({ id: term.id, label: term.label ?? label.trim(), kind: term.kind ?? kind, endsOn: term.ends_on ?? endsOn });
                    setStep(4);
                  })}>
                    {t('schoolMode.wizard.next')}
                  </button>
                </div>
              </>
            )}
            {step === 4 && (
              <>
                <Dialog.Description>{t('schoolMode.wizard.addClasses')}</Dialog.Description>
                <div className="grid grid-cols-3 gap-2 text-xs">
                  <button type="button" className="rounded-lg border border-gray-200 p-3 hover:border-indigo-400 dark:border-gray-700" onClick={() => finish({ openImport: true })}>
                    {t('schoolMode.tiles.import')}
                  </button>
                  <button type="button" className="rounded-lg border border-gray-200 p-3 hover:border-indigo-400 dark:border-gray-700" onClick={() => finish({ openManual: true })}>
                    {t('schoolMode.tiles.manual')}
                  </button>
                  <button type="button" className="rounded-lg border border-gray-200 p-3 hover:border-indigo-400 dark:border-gray-700" onClick={() => finish()}>
                    {t('schoolMode.wizard.later')}
                  </button>
                </div>
                <div className="flex justify-end gap-2">
                  <button type="button" className={quiet} onClick={() => setStep(activeSchool ? 3 : 2)}>
                    {t('schoolMode.back')}
                  </button>
                  <button type="button" className={primary} onClick={() => finish()}>
                    {t('schoolMode.wizard.done')}
                  </button>
                </div>
              </>
            )}
            {error && (
              <p role="alert" className="text-sm text-red-600">
                {error}
              </p>
            )}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
