// The provider dialog: per cloud provider its key (saved, edited, deleted),
// its model and "Use This Model".
import { Eye, EyeOff } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { openExternalUrl } from '../../../lib/commands/system';
import type { ModelConfig } from '../../../lib/commands/modelConfig';
import { buttonClass, dangerButtonClass, inputClass, primaryButtonClass } from '../controls';
import { DialogFrame } from '../DialogFrame';
import { ConfirmDialog } from '../templates/ConfirmDialog';
import { activate, keyProblem, removeKey, saveKey } from './providerActions';
import { CLOUD_PROVIDERS, offeredModel, type CloudProvider } from './providers';

interface Props {
  open: boolean;
  onClose: () => void;
  config: ModelConfig | null;
  keys: Record<string, string>;
  sync: () => Promise<void>;
}

export function ProviderDialog({ open, onClose, config, keys, sync }: Props) {
  const { t } = useTranslation();
  const [drafts, setDrafts] = useState<Record<string, string>>({});
  const [editing, setEditing] = useState<Record<string, boolean>>({});
  const [models, setModels] = useState<Record<string, string>>({});
  const [deleting, setDeleting] = useState<CloudProvider | null>(null);

  useEffect(() => {
    if (!open) return;
    setDrafts({ ...keys });
    setEditing({});
    setModels(Object.fromEntries(CLOUD_PROVIDERS.map((p) => [p.id, offeredModel(p.id, config?.provider === p.id ? config.model : null)])));
  }, [open, keys, config]);

  const problemText = (provider: CloudProvider, key: string) => {
    const problem = keyProblem(provider.id, key);
    if (problem === 'missing') return t('settings.ai.enterKeyFirst');
    if (problem === 'format') return t('settings.ai.invalidKeyFormat', { provider: provider.name });
    return null;
  };

  const onSave = async (provider: CloudProvider) => {
    const key = drafts[provider.id] ?? '';
    const problem = problemText(provider, key);
    if (problem) return void toast.error(problem);
    try {
      await saveKey(provider.id, key, models[provider.id]);
      setEditing((e) => ({ ...e, [provider.id]: false }));
      toast.success(t('settings.ai.keySaved', { provider: provider.name }));
      void sync();
    } catch {
      toast.error(t('settings.ai.keySaveFailed'));
    }
  };

  const onUse = async (provider: CloudProvider) => {
    const key = drafts[provider.id] ?? '';
    if (!key.trim()) return void toast.error(t('settings.ai.enterKeyFirst'));
    try {
      await activate(provider.id, models[provider.id], key);
      toast.success(t('settings.ai.activeModelSet', { provider: provider.name, model: models[provider.id] }));
      void sync();
      onClose();
    } catch {
      toast.error(t('settings.ai.activateModelFailed'));
    }
  };

  const onDelete = async (provider: CloudProvider) => {
    setDeleting(null);
    try {
      const outcome = await removeKey(provider.id, config?.provider ?? null, keys, models);
      if (outcome.kind === 'last') return void toast.error(t('settings.ai.cannotDeleteLast'));
      setDrafts((d) => ({ ...d, [provider.id]: '' }));
      toast.success(
        outcome.kind === 'local'
          ? t('settings.ai.deletedSwitchedDefault')
          : outcome.kind === 'alternative'
            ? t('settings.ai.deletedSwitchedAlternative')
            : t('settings.ai.keyDeleted', { provider: provider.name }),
      );
      void sync();
    } catch {
      toast.error(t('settings.ai.keyDeleteFailed'));
    }
  };

  const activeDeleting = deleting && deleting.id === config?.provider;

  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      width="w-[min(760px,95vw)]"
      title={t('settings.ai.cloudProviders')}
      description={t('settings.ai.dialogDescription')}
    >
            {CLOUD_PROVIDERS.map((provider) => (
              <ProviderRow
                key={provider.id}
                provider={provider}
                active={config?.provider === provider.id}
                saved={Boolean((keys[provider.id] ?? '').trim()) && !editing[provider.id]}
                draft={drafts[provider.id] ?? ''}
                onDraft={(value) => setDrafts((d) => ({ ...d, [provider.id]: value }))}
                model={models[provider.id] ?? provider.defaultModel}
                onModel={(value) => setModels((m) => ({ ...m, [provider.id]: value }))}
                onSave={() => void onSave(provider)}
                onEdit={() => setEditing((e) => ({ ...e, [provider.id]: true }))}
                onDelete={() => setDeleting(provider)}
                onUse={() => void onUse(provider)}
              />
            ))}
            <p className="text-xs text-gray-600 dark:text-gray-400">{t('settings.ai.keysStoredNote')}</p>
          <ConfirmDialog
            open={deleting !== null}
            title={t(activeDeleting ? 'settings.ai.deleteActiveTitle' : 'settings.ai.deleteKeyTitle')}
            body={
              activeDeleting ? (
                <>
                  <p>{t('settings.ai.deleteActiveBody', { provider: deleting?.name })}</p>
                  <ul className="mt-2 list-disc pl-5">
                    <li>{t('settings.ai.deleteActiveConsequence1')}</li>
                    <li>{t('settings.ai.deleteActiveConsequence2')}</li>
                    <li>{t('settings.ai.deleteActiveConsequence3')}</li>
                  </ul>
                </>
              ) : (
                t('settings.ai.deleteKeyBody', { provider: deleting?.name })
              )
            }
            confirmLabel={t('settings.ai.deleteKey')}
            onCancel={() => setDeleting(null)}
            onConfirm={() => deleting && void onDelete(deleting)}
          />
    </DialogFrame>
  );
}

interface RowProps {
  provider: CloudProvider;
  active: boolean;
  saved: boolean;
  draft: string;
  onDraft: (value: string) => void;
  model: string;
  onModel: (value: string) => void;
  onSave: () => void;
  onEdit: () => void;
  onDelete: () => void;
  onUse: () => void;
}

function ProviderRow({ provider, active, saved, draft, onDraft, model, onModel, onSave, onEdit, onDelete, onUse }: RowProps) {
  const { t } = useTranslation();
  const [shown, setShown] = useState(false);
  return (
    <div data-provider={provider.id} className="rounded-md border border-gray-200 p-4 dark:border-gray-700">
      <div className="flex items-center gap-2">
        <div className="flex-1">
          <div className="font-medium">
            {provider.name}
            {active ? <span className="ml-2 rounded bg-green-100 px-1.5 py-0.5 text-xs text-green-800">{t('settings.ai.active')}</span> : null}
          </div>
          <div className="text-sm text-gray-600 dark:text-gray-400">{provider.description}</div>
        </div>
        <button type="button" className="text-sm text-blue-700 hover:underline" onClick={() => void openExternalUrl(provider.keyPage).catch(() => {})}>
          {t('settings.ai.getApiKey')}
        </button>
      </div>
      <div className="mt-3 flex gap-2">
        <div className="relative flex-1">
          <input
            type={shown ? 'text' : 'password'}
            aria-label={t('settings.ai.apiKeyFor', { provider: provider.name })}
            className={inputClass}
            value={draft}
            readOnly={saved}
            autoComplete="off"
            spellCheck={false}
            placeholder={`${provider.keyPrefix}...`}
            onChange={(event) => onDraft(event.target.value)}
          />
          <button
            type="button"
            aria-label={t(shown ? 'settings.ai.hideKey' : 'settings.ai.showKey')}
            className="absolute right-2 top-1.5"
            onClick={() => setShown(!shown)}
          >
            {shown ? <EyeOff className="h-4 w-4" aria-hidden /> : <Eye className="h-4 w-4" aria-hidden />}
          </button>
        </div>
        {saved ? (
          <>
            <button type="button" className={buttonClass} onClick={onEdit}>
              {t('settings.ai.edit')}
            </button>
            <button type="button" className={dangerButtonClass} onClick={onDelete}>
              {t('settings.ai.deleteKey')}
            </button>
          </>
        ) : (
          <button type="button" className={primaryButtonClass} onClick={onSave}>
            {t('settings.ai.save')}
          </button>
        )}
      </div>
      <div className="mt-3 flex gap-2">
        <select aria-label={t('settings.ai.modelFor', { provider: provider.name })} className={inputClass} value={model} onChange={(event) => onModel(event.target.value)}>
          {provider.models.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
        <button type="button" className={primaryButtonClass} onClick={onUse}>
          {t('settings.ai.useModel')}
        </button>
      </div>
    </div>
  );
}
