// What analytics collect: the groups of data sent, what is never sent, and an
// example event. Only the headings are translated; the lines are the same
// English texts in every language.
import { Shield } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Trans } from 'react-i18next';
import { buttonClass, dangerButtonClass } from '../controls';
import { DialogFrame } from '../DialogFrame';

const GROUPS: readonly { heading: string; lines: readonly string[]; note: string }[] = [
  {
    heading: 'analyticsData.modelPreferences',
    lines: [
      'Transcription model (e.g., "Whisper large-v3", "Parakeet")',
      'Summary model (e.g., "Llama 3.2", "Claude Sonnet")',
      'Model provider (e.g., "Local AI", "Claude", "OpenRouter")',
    ],
    note: 'Helps us understand which models users prefer',
  },
  {
    heading: 'analyticsData.meetingMetrics',
    lines: ['Recording duration (e.g., "125 seconds")', 'Pause duration (e.g., "5 seconds")', 'Number of transcript segments', 'Number of audio chunks processed'],
    note: 'Helps us optimize performance and understand usage patterns',
  },
  {
    heading: 'analyticsData.deviceTypes',
    lines: ['Microphone type: "Bluetooth" or "Wired" or "Unknown"', 'System audio type: "Bluetooth" or "Wired" or "Unknown"'],
    note: 'Helps us improve compatibility, NOT the actual device names',
  },
  {
    heading: 'analyticsData.usagePatterns',
    lines: ['App started/stopped events', 'Session duration', 'Feature usage (e.g., "settings changed")', 'Error occurrences (helps us fix bugs)'],
    note: 'Helps us improve user experience',
  },
  {
    heading: 'analyticsData.platformInfo',
    lines: ['Operating system (e.g., "macOS", "Windows")', 'App version (automatically included in all events)', 'Architecture (e.g., "x86_64", "aarch64")'],
    note: 'Helps us prioritize platform support',
  },
];

const NOT_COLLECTED = [
  'Note names or titles',
  'Note transcripts or content',
  'Audio recordings',
  'Device names (only types: Bluetooth/Wired)',
  'Personal information',
  'Any identifiable data',
];

export const EXAMPLE_EVENT = JSON.stringify(
  {
    event: 'meeting_ended',
    app_version: '0.1.1',
    transcription_provider: 'parakeet',
    transcription_model: 'parakeet-tdt-0.6b-v3-int8',
    summary_provider: 'stonewisp',
    summary_model: 'ministral-3:3b',
    total_duration_seconds: '125.5',
    microphone_device_type: 'Wired',
    system_audio_device_type: 'Bluetooth',
    chunks_processed: '150',
    had_fatal_error: 'false',
  },
  null,
  2,
);

export function TransparencyDialog({ open, onKeep, onConfirm }: { open: boolean; onKeep: () => void; onConfirm: () => void }) {
  const { t } = useTranslation();
  return (
    <DialogFrame
      open={open}
      onClose={onKeep}
      title={t('analyticsData.title')}
      icon={<Shield className="mt-1 h-5 w-5 text-blue-600" aria-hidden />}
      footer={
        <>
          <button type="button" className={buttonClass} onClick={onKeep}>
            Keep Analytics Enabled
          </button>
          <div className="flex-1" />
          <button type="button" className={dangerButtonClass} onClick={onConfirm}>
            Confirm: Disable Analytics
          </button>
        </>
      }
    >
            <div className="rounded-md border border-green-200 bg-green-50 p-3 dark:border-green-800 dark:bg-green-950">
              <div className="font-semibold text-green-800 dark:text-green-300">{t('analyticsData.privacyTitle')}</div>
              <p className="mt-1 text-green-800 dark:text-green-300">
                  <Trans i18nKey="analyticsData.privacyDescription" components={{ strong: <strong />, em: <em /> }} />
                </p>
            </div>
            <div>
              <h4 className="font-semibold">{t('analyticsData.dataWeCollect')}</h4>
              {GROUPS.map((group) => (
                <div key={group.heading} className="mt-2">
                  <div className="font-medium">{t(group.heading)}</div>
                  {group.lines.map((line) => (
                    <div key={line}>• {line}</div>
                  ))}
                  <div className="italic text-gray-600 dark:text-gray-400">{group.note}</div>
                </div>
              ))}
            </div>
            <div>
              <h4 className="font-semibold">{t('analyticsData.whatWeDontCollect')}</h4>
              {NOT_COLLECTED.map((line) => (
                <div key={line}>• ❌ {line}</div>
              ))}
            </div>
            <div>
              <h4 className="font-semibold">{t('analyticsData.exampleEvent')}</h4>
              <pre className="mt-1 overflow-x-auto rounded bg-gray-100 p-2 text-xs dark:bg-gray-800">{EXAMPLE_EVENT}</pre>
            </div>
    </DialogFrame>
  );
}
