// The tone Velm writes in per application: the preset applications, then
// every other one the cloud has a profile for, each with four tone buttons.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { DictationService } from '../../dictation/dictationService';
import { appBadge } from '../../dictation/history';
import { styleRows, TONES, withTone, type StyleRow, type Tone } from '../../dictation/styles';
import { Card } from '../controls';
import { CloudNotice } from './CloudNotice';
import { useCloudList } from './useCloudList';

const PRESET_LABELS: Record<string, string> = { '*': 'settings.dictation.everythingElse' };

export function AppStyleCard({ service }: { service: DictationService }) {
  const { t } = useTranslation();
  const { list: profiles, setList: setProfiles, loading, unreachable, setUnreachable } = useCloudList(service.appProfiles, '[dictation] load app profiles failed:');
  // The latest choice per application: an older answer must not undo a newer click.
  const latest = useRef(new Map<string, number>());

  const choose = async (row: StyleRow, tone: Tone) => {
    const turn = (latest.current.get(row.bundleId) ?? 0) + 1;
    latest.current.set(row.bundleId, turn);
    setProfiles((list) => withTone(list, row, tone));
    try {
      const stored = await service.storeAppProfile({ bundle_id: row.bundleId, app_name: row.name, formatting: tone });
      if (stored && latest.current.get(row.bundleId) === turn)
        setProfiles((list) => list.map((p) => (p.bundle_id === row.bundleId ? stored : p)));
    } catch (error) {
      console.warn('[dictation] app-profile upsert failed:', error);
      setUnreachable(true);
    }
  };

  const label = (row: StyleRow) => (row.preset && PRESET_LABELS[row.bundleId] ? t(PRESET_LABELS[row.bundleId]) : row.name);
  return (
    <Card title={t('settings.dictation.appStyleTitle')} description={t('settings.dictation.appStyleDescription')}>
      {unreachable ? <CloudNotice /> : null}
      {loading ? (
        <p className="text-sm text-gray-600">{t('settings.general.loadingShort')}</p>
      ) : (
        <ul className="space-y-2">
          {styleRows(profiles).map((row) => {
            const badge = appBadge(row.name);
            return (
              <li key={row.bundleId} data-app-style={row.bundleId} className="flex flex-wrap items-center gap-3">
                <span
                  aria-hidden
                  className="flex h-[26px] w-[26px] shrink-0 items-center justify-center rounded-md text-xs font-semibold text-white"
                  style={{ background: badge.color }}
                >
                  {badge.letter}
                </span>
                <span className="min-w-0 flex-1 truncate text-sm font-medium text-gray-900 dark:text-gray-100">{label(row)}</span>
                <div role="group" aria-label={label(row)} className="flex gap-1">
                  {TONES.map((tone) => (
                    <button
                      key={tone}
                      type="button"
                      aria-pressed={row.tone === tone}
                      className={`rounded-md border px-2.5 py-1 text-xs font-medium ${
                        row.tone === tone
                          ? 'border-blue-600 bg-blue-600 text-white'
                          : 'border-gray-300 bg-white text-gray-700 hover:bg-gray-50 dark:border-gray-600 dark:bg-gray-800 dark:text-gray-200'
                      }`}
                      onClick={() => void choose(row, tone)}
                    >
                      {t(`settings.dictation.tones.${tone}`)}
                    </button>
                  ))}
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </Card>
  );
}
