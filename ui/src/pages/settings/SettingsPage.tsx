// The settings page: a header with the back button, the tab bar, and the
// selected tab. The tab follows the query `tab`.
import { ArrowLeft } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useSearchParams } from 'react-router';
import { getTranscriptConfig, type TranscriptConfig } from '../../lib/commands/modelConfig';
import { AccountTab } from './account/AccountTab';
import { AiTab } from './ai/AiTab';
import { DictationTab } from './dictation/DictationTab';
import { GeneralTab } from './general/GeneralTab';
import { RecordingsTab } from './recordings/RecordingsTab';
import { SchoolTab } from './school/SchoolTab';
import { useDictationVisible, useSettingsAccount, type SettingsAccount } from './settingsAccount';
import { isTabShown, selectedTab, TAB_IDS, type TabId } from './tabs';
import { SystemPromptsTab } from './templates/SystemPromptsTab';
import { TemplatesTab } from './templates/TemplatesTab';
import { TranscriptionTab } from './transcription/TranscriptionTab';
import { logError } from './controls';

const TAB_LABELS: Record<TabId, string> = {
  general: 'settings.tabs.general',
  recording: 'settings.tabs.recording',
  Transcriptionmodels: 'settings.tabs.transcription',
  summaryModels: 'settings.tabs.ai',
  templates: 'settings.tabs.templates',
  prompts: 'settings.tabs.prompts',
  school: 'settings.tabs.school',
  dictation: 'settings.tabs.dictation',
  account: 'settings.tabs.account',
};

export const DEFAULT_TRANSCRIPT_CONFIG: TranscriptConfig = { provider: 'localWhisper', model: 'large-v3', apiKey: null };

function tabBody(tab: TabId, account: SettingsAccount, transcript: [TranscriptConfig, (c: TranscriptConfig) => void]): ReactNode {
  switch (tab) {
    case 'general':
      return <GeneralTab account={account} />;
    case 'recording':
      return <RecordingsTab account={account} />;
    case 'Transcriptionmodels':
      return <TranscriptionTab config={transcript[0]} onConfigChange={transcript[1]} />;
    case 'summaryModels':
      return <AiTab account={account} />;
    case 'templates':
      return <TemplatesTab account={account} />;
    case 'prompts':
      return <SystemPromptsTab account={account} />;
    case 'school':
      return <SchoolTab />;
    case 'dictation':
      return <DictationTab account={account} />;
    case 'account':
      return <AccountTab account={account} />;
  }
}

export default function SettingsPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [query, setQuery] = useSearchParams();
  const account = useSettingsAccount();
  const dictationVisible = useDictationVisible();
  const audience = { isDeveloper: account.isDeveloper, dictationVisible };
  const tab = selectedTab(query.get('tab'), audience);
  const [transcript, setTranscript] = useState<TranscriptConfig>(DEFAULT_TRANSCRIPT_CONFIG);

  useEffect(() => {
    getTranscriptConfig().then(
      (config) => setTranscript({ ...DEFAULT_TRANSCRIPT_CONFIG, ...(config ?? {}) }),
      (error) => logError('Failed to load transcript config:', error),
    );
  }, []);

  return (
    <section data-page="settings" className="flex h-full flex-col">
      <header className="flex items-center gap-3 border-b border-gray-200 px-6 py-4 dark:border-gray-700">
        <button type="button" onClick={() => navigate(-1)} className="rounded-md p-1.5 hover:bg-gray-100 dark:hover:bg-gray-800" aria-label={t('settings.back')}>
          <ArrowLeft className="h-5 w-5" aria-hidden />
        </button>
        <h1 className="text-2xl font-semibold text-gray-900 dark:text-gray-100">{t('settings.title')}</h1>
      </header>
      <nav role="tablist" className="flex overflow-x-auto border-b border-gray-200 px-6 dark:border-gray-700">
        {TAB_IDS.filter((id) => isTabShown(id, audience)).map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={id === tab}
            data-tab={id}
            onClick={() => setQuery({ tab: id })}
            className={`whitespace-nowrap border-b-2 px-4 py-2.5 text-sm font-medium ${
              id === tab ? 'border-blue-600 text-blue-700 dark:text-blue-400' : 'border-transparent text-gray-600 hover:text-gray-900 dark:text-gray-400'
            }`}
          >
            {t(TAB_LABELS[id])}
          </button>
        ))}
      </nav>
      <div role="tabpanel" data-settings-tab={tab} className="flex-1 overflow-y-auto px-6 py-6">
        <div className="mx-auto max-w-4xl space-y-6">{tabBody(tab, account, [transcript, setTranscript])}</div>
      </div>
    </section>
  );
}
