// The AI Assistant tab: the local engine, the cloud providers with a stored
// key, the embedding model, and the provider dialog.
import { Cloud, Cpu, Package } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { getApiKey } from '../../../lib/commands/modelConfig';
import { buttonClass, Card } from '../controls';
import type { SettingsAccount } from '../settingsAccount';
import { activate } from './providerActions';
import { ProviderDialog } from './ProviderDialog';
import { CLOUD_PROVIDERS, offeredModel } from './providers';
import { useModelProviders } from './useModelProviders';

export function AiTab({ account }: { account: SettingsAccount }) {
  const { t } = useTranslation();
  const { config, keys, reload } = useModelProviders();
  const [dialog, setDialog] = useState(false);
  const configured = CLOUD_PROVIDERS.filter((p) => (keys[p.id] ?? '').trim());

  const activateCard = async (id: string, name: string, model: string) => {
    try {
      const key = (await getApiKey(id)) ?? '';
      await activate(id, model, key);
      toast.success(t('settings.ai.activated', { provider: name }));
      void account.syncSettingsToCloud();
      await reload();
    } catch {
      toast.error(t('settings.ai.activateFailed'));
    }
  };

  return (
    <>
      <Card title={t('settings.ai.coreTitle')}>
        <div className="flex items-center gap-3 rounded-md border-2 border-blue-600 p-3">
          <Cpu className="h-5 w-5" aria-hidden />
          <div className="flex-1">
            <div className="font-medium">{t('settings.ai.localAi')}</div>
            <div className="text-sm text-gray-600 dark:text-gray-400">{t('settings.ai.localAiDescription')}</div>
          </div>
          <span className="rounded bg-green-100 px-1.5 py-0.5 text-xs text-green-800">{t('settings.ai.active')}</span>
        </div>
      </Card>

      <Card
        title={t('settings.ai.cloudProviders')}
        description={t('settings.ai.cloudProvidersDescription')}
        action={
          <button type="button" className={buttonClass} onClick={() => setDialog(true)}>
            {t('settings.ai.advancedSettings')}
          </button>
        }
      >
        {configured.length === 0 ? (
          <p className="text-sm text-gray-600 dark:text-gray-400">{t('settings.ai.noCloudProviders')}</p>
        ) : (
          configured.map((provider) => {
            const isActive = config?.provider === provider.id;
            const model = offeredModel(provider.id, isActive ? config?.model : null);
            return (
              <button
                key={provider.id}
                type="button"
                data-provider-card={provider.id}
                aria-pressed={isActive}
                onClick={() => !isActive && void activateCard(provider.id, provider.name, model)}
                className={`flex w-full items-center gap-3 rounded-md border p-3 text-left ${isActive ? 'border-2 border-blue-600' : 'border-gray-200 dark:border-gray-700'}`}
              >
                <div className="flex-1">
                  <div className="font-medium">{provider.name}</div>
                  <div className="text-sm text-gray-600 dark:text-gray-400">{model}</div>
                </div>
                <span className="inline-flex items-center gap-1 text-xs text-gray-600">
                  <Cloud className="h-4 w-4" aria-hidden />
                  {t('settings.ai.cloudProvider')}
                </span>
                <span className="rounded bg-gray-100 px-1.5 py-0.5 text-xs dark:bg-gray-800">{t('settings.ai.installed')}</span>
              </button>
            );
          })
        )}
      </Card>

      <Card title={t('settings.ai.embeddingTitle')}>
        <div className="flex items-center gap-3 rounded-md border-2 border-blue-600 p-3">
          <div className="flex-1">
            <div className="font-medium">Nomic Embed Text</div>
            <div className="text-sm text-gray-600 dark:text-gray-400">{t('settings.ai.embeddingDescription')}</div>
          </div>
          <span className="inline-flex items-center gap-1 text-xs text-gray-600">
            <Package className="h-4 w-4" aria-hidden />
            ~274MB
          </span>
          <span className="rounded bg-green-100 px-1.5 py-0.5 text-xs text-green-800">{t('settings.ai.active')}</span>
        </div>
      </Card>

      <ProviderDialog open={dialog} onClose={() => setDialog(false)} config={config} keys={keys} sync={account.syncSettingsToCloud} />
    </>
  );
}
