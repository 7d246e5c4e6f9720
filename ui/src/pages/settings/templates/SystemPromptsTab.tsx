// The System Prompts tab: the question-answering prompt kept in the cloud.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText } from '../../../lib/bridge';
import { buttonClass, Card, inputClass, primaryButtonClass } from '../controls';
import { systemPromptClient, type SettingsAccount } from '../settingsAccount';
import { ConfirmDialog } from './ConfirmDialog';

export function SystemPromptsTab({ account }: { account: SettingsAccount }) {
  const { t } = useTranslation();
  const [loaded, setLoaded] = useState<string | null>(null);
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);
  const [confirmReset, setConfirmReset] = useState(false);

  useEffect(() => {
    systemPromptClient.get().then(
      (prompt) => {
        setLoaded(prompt);
        setText(prompt);
      },
      () => {
        setLoaded('');
        toast.error(t('settings.prompts.loadFailed'));
      },
    );
  }, [t]);

  const changed = loaded !== null && text !== loaded;

  const save = async () => {
    setSaving(true);
    try {
      const stored = await systemPromptClient.save(text);
      setLoaded(stored ?? text);
      toast.success(t('settings.prompts.saved'));
      void account.syncSettingsToCloud();
    } catch (error) {
      toast.error(errorText(error) || t('settings.prompts.saveFailed'));
    } finally {
      setSaving(false);
    }
  };

  const reset = async () => {
    setConfirmReset(false);
    try {
      const prompt = await systemPromptClient.reset();
      setLoaded(prompt);
      setText(prompt);
      toast.success(t('settings.prompts.resetDone'));
      void account.syncSettingsToCloud();
    } catch (error) {
      toast.error(errorText(error) || t('settings.prompts.resetFailed'));
    }
  };

  return (
    <>
      <Card title={t('settings.prompts.title')} description={t('settings.prompts.description')}>
        {loaded === null ? (
          <p className="text-sm text-gray-600">{t('settings.general.loadingShort')}</p>
        ) : (
          <>
            <label className="block text-sm font-medium">
              {t('settings.prompts.label')}
              <textarea rows={10} className={`${inputClass} mt-1 font-mono`} placeholder={t('settings.prompts.placeholder')} value={text} onChange={(e) => setText(e.target.value)} />
            </label>
            <p className="text-xs text-gray-600 dark:text-gray-400">{t('systemPrompts.helpText')}</p>
            {changed ? <p className="rounded-md bg-yellow-50 p-2 text-sm text-yellow-800">{t('settings.prompts.unsaved')}</p> : null}
            <div className="flex gap-2">
              <button type="button" className={primaryButtonClass} disabled={!changed || saving} onClick={() => void save()}>
                {t(saving ? 'settings.saving' : 'settings.prompts.save')}
              </button>
              <button type="button" className={buttonClass} onClick={() => setConfirmReset(true)}>
                {t('settings.prompts.reset')}
              </button>
            </div>
          </>
        )}
      </Card>
      <Card title={t('settings.prompts.aboutTitle')}>
        <div className="text-sm">
          <div className="font-medium">{t('settings.prompts.bestPractices')}</div>
          <ul className="list-disc pl-5">
            {[1, 2, 3, 4].map((n) => (
              <li key={n}>{t(`settings.prompts.practice${n}`)}</li>
            ))}
          </ul>
          <div className="mt-2 font-medium">{t('settings.prompts.comingSoon')}</div>
        </div>
      </Card>
      <ConfirmDialog
        open={confirmReset}
        title={t('settings.prompts.reset')}
        body={t('settings.prompts.resetConfirm')}
        confirmLabel={t('settings.prompts.reset')}
        onCancel={() => setConfirmReset(false)}
        onConfirm={() => void reset()}
      />
    </>
  );
}
