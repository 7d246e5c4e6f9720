// The Transcription tab: the transcription provider and model, transcript
// cleaning, and the custom dictionary.
import { Eye, EyeOff, Lock, LockOpen } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { emit } from '../../../lib/bridge';
import { getTranscriptApiKey, type TranscriptConfig } from '../../../lib/commands/modelConfig';
import { getServices } from '../../../lib/cloud/hybridServices';
import { DEFAULT_CLEANING_CONFIG, type CleaningConfig } from '../../../lib/commands/recordingSettings';
import { useRecordingActive } from '../../../app/services';
import { Card, inputClass, logError, primaryButtonClass } from '../controls';
import { CLEANING_CONFIG_CHANGED, DictionaryEditor } from './DictionaryEditor';

const KEYED_PROVIDERS: Record<string, string> = {
  deepgram: 'nova-2-phonecall',
  elevenLabs: 'eleven_multilingual_v2',
  groq: 'llama-3.3-70b-versatile',
  openai: 'gpt-4o',
};
const PARAKEET_MODEL = 'parakeet-tdt-0.6b-v3-int8';

export function TranscriptionTab({ config, onConfigChange }: { config: TranscriptConfig; onConfigChange: (c: TranscriptConfig) => void }) {
  const { t } = useTranslation();
  const busy = useRecordingActive();
  const [cleaning, setCleaning] = useState<CleaningConfig>(DEFAULT_CLEANING_CONFIG);
  const [saving, setSaving] = useState(false);
  const [key, setKey] = useState('');
  const whisperModel = config.provider === 'localWhisper' ? config.model : 'small';
  const keyedModel = KEYED_PROVIDERS[config.provider];

  useEffect(() => {
    getServices().cleaning.config().then((stored) => setCleaning({ ...DEFAULT_CLEANING_CONFIG, ...stored }), () => {});
  }, []);

  useEffect(() => {
    if (!keyedModel) return;
    getTranscriptApiKey(config.provider).then((stored) => setKey(stored ?? ''), (error) => logError('Error fetching API key:', error));
  }, [config.provider, keyedModel]);

  const chooseProvider = (provider: string) =>
    onConfigChange({ ...config, provider, model: provider === 'parakeet' ? PARAKEET_MODEL : whisperModel });

  const saveCleaning = async () => {
    setSaving(true);
    try {
      const current = await getServices().cleaning.config().catch(() => DEFAULT_CLEANING_CONFIG);
      await getServices().cleaning.saveConfig({ ...cleaning, dictionary: current.dictionary });
      await emit(CLEANING_CONFIG_CHANGED);
    } catch (error) {
      logError('Failed to save cleaning config:', error);
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      {busy ? <p className="rounded-md bg-yellow-50 p-3 text-sm text-yellow-800">{t('settings.transcription.busy')}</p> : null}
      <Card title={t('settings.transcription.modelTitle')}>
        <select aria-label={t('settings.transcription.modelTitle')} className={inputClass} disabled={busy} value={config.provider} onChange={(e) => chooseProvider(e.target.value)}>
          <option value="parakeet">{t('settings.transcription.parakeet')}</option>
          <option value="localWhisper">{t('settings.transcription.localWhisper')}</option>
          {keyedModel ? <option value={config.provider}>{config.provider}</option> : null}
        </select>
        {keyedModel ? (
          <>
            <select aria-label={t('settings.transcription.model')} className={inputClass} disabled value={keyedModel}>
              <option value={keyedModel}>{keyedModel}</option>
            </select>
            <KeyField value={key} onChange={setKey} />
          </>
        ) : null}
      </Card>
      <Card title={t('settings.transcription.cleaningTitle')} description={t('settings.transcription.cleaningDescription')}>
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" checked={cleaning.enabled} disabled={busy} onChange={(e) => setCleaning({ ...cleaning, enabled: e.target.checked })} />
          {t('settings.transcription.liveCleaning')}
        </label>
        <label className="block text-sm font-medium">
          {t('settings.transcription.aiModel')}
          <input className={`${inputClass} mt-1`} placeholder={t('settings.transcription.aiModelPlaceholder')} value={cleaning.model_name} disabled={busy} onChange={(e) => setCleaning({ ...cleaning, model_name: e.target.value })} />
        </label>
        <details>
          <summary className="cursor-pointer text-sm">{t('settings.transcription.advanced')}</summary>
          <label className="mt-2 block text-sm">
            {t('settings.transcription.batchSize')}
            {cleaning.batch_size}
            <input type="range" min={2} max={15} className="block w-full" value={cleaning.batch_size} onChange={(e) => setCleaning({ ...cleaning, batch_size: Number(e.target.value) })} />
            <span className="text-xs text-gray-600">{t('settings.transcription.batchSizeHelp', { count: cleaning.batch_size })}</span>
          </label>
          <label className="mt-2 block text-sm">
            {t('settings.transcription.contextPrompt')}
            <textarea rows={3} className={`${inputClass} mt-1`} placeholder={t('settings.transcription.contextPromptPlaceholder')} value={cleaning.context_prompt} onChange={(e) => setCleaning({ ...cleaning, context_prompt: e.target.value })} />
          </label>
        </details>
        <button type="button" className={primaryButtonClass} disabled={saving || busy} onClick={() => void saveCleaning()}>
          {t(saving ? 'settings.saving' : 'settings.transcription.saveCleaning')}
        </button>
      </Card>
      <section className="rounded-lg border border-gray-200 bg-white p-5 shadow-sm dark:border-gray-700 dark:bg-gray-900">
        <DictionaryEditor />
      </section>
    </>
  );
}

/** The provider key: locked against editing until unlocked, shown or hidden on demand. */
function KeyField({ value, onChange }: { value: string; onChange: (key: string) => void }) {
  const { t } = useTranslation();
  const [locked, setLocked] = useState(true);
  const [shown, setShown] = useState(false);
  const [shaking, setShaking] = useState(false);
  const shake = () => {
    if (!locked) return;
    setShaking(true);
    setTimeout(() => setShaking(false), 500);
  };
  return (
    <div className="flex items-center gap-2">
      <input
        type={shown ? 'text' : 'password'}
        aria-label={t('settings.transcription.apiKey')}
        className={inputClass}
        value={value}
        readOnly={locked}
        autoComplete="off"
        onClick={shake}
        onChange={(e) => onChange(e.target.value)}
      />
      <button
        type="button"
        title={t(locked ? 'settings.transcription.unlock' : 'settings.transcription.lock')}
        aria-label={t(locked ? 'settings.transcription.unlock' : 'settings.transcription.lock')}
        className={shaking ? 'animate-bounce' : undefined}
        onClick={() => setLocked(!locked)}
      >
        {locked ? <Lock className="h-4 w-4" aria-hidden /> : <LockOpen className="h-4 w-4" aria-hidden />}
      </button>
      <button type="button" aria-label={t(shown ? 'settings.ai.hideKey' : 'settings.ai.showKey')} onClick={() => setShown(!shown)}>
        {shown ? <EyeOff className="h-4 w-4" aria-hidden /> : <Eye className="h-4 w-4" aria-hidden />}
      </button>
    </div>
  );
}
