// The configured model and the providers whose keys are stored, kept current
// on `model-config-updated` (which the core sends with the stored
// configuration, and the page with {provider, model} plus `saved`/`deleted`).
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { getApiKey, getModelConfig, saveModelConfig, type ModelConfig } from '../../../lib/commands/modelConfig';
import { subscribe } from '../../../lib/bridge/subscription';
import { logError } from '../controls';
import { CLOUD_PROVIDERS, cloudProvider, DEFAULT_WHISPER_MODEL, offeredModel } from './providers';

export const MODEL_CONFIG_UPDATED = 'model-config-updated';

export interface ModelConfigUpdate {
  provider?: string;
  model?: string;
  saved?: boolean;
  deleted?: boolean;
}

/** The configuration with a model the provider offers, storing the correction when one was needed. */
async function corrected(config: ModelConfig): Promise<ModelConfig> {
  if (!cloudProvider(config.provider)) return config;
  const model = offeredModel(config.provider, config.model);
  if (model === config.model) return config;
  console.info(`Stored model ${config.model} is not offered by ${config.provider}; using ${model}`);
  const next = { ...config, model, whisperModel: config.whisperModel || DEFAULT_WHISPER_MODEL, ollamaEndpoint: null };
  await saveModelConfig(next);
  return next;
}

export function useModelProviders() {
  const { t } = useTranslation();
  const [config, setConfig] = useState<ModelConfig | null>(null);
  const [keys, setKeys] = useState<Record<string, string>>({});

  const loadKeys = useCallback(async () => {
    const entries = await Promise.all(
      CLOUD_PROVIDERS.map(async (provider) => {
        try {
          return [provider.id, (await getApiKey(provider.id)) ?? ''] as const;
        } catch (error) {
          logError(`Failed to read the ${provider.name} API key:`, error);
          return [provider.id, ''] as const;
        }
      }),
    );
    setKeys(Object.fromEntries(entries));
  }, []);

  const loadConfig = useCallback(async () => {
    try {
      const stored = await getModelConfig();
      setConfig(stored ? await corrected(stored) : null);
    } catch (error) {
      logError('Failed to load model settings:', error);
      toast.error(t('settings.ai.loadFailed'));
    }
  }, [t]);

  const reload = useCallback(() => Promise.all([loadConfig(), loadKeys()]), [loadConfig, loadKeys]);

  useEffect(() => {
    void reload();
    return subscribe<ModelConfigUpdate>(MODEL_CONFIG_UPDATED, ({ payload }) => {
      if (payload?.deleted || payload?.saved) void loadKeys();
      if (payload?.provider) void reload();
    });
  }, [reload, loadKeys]);

  return { config, keys, reload };
}
