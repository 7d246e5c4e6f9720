// What the provider dialog does with a key: save it alone, make a provider
// active, or delete it (moving off the active provider first).
import { emit } from '../../../lib/bridge';
import { deleteApiKey, saveApiKeyOnly, saveModelConfig } from '../../../lib/commands/modelConfig';
import { CLOUD_PROVIDERS, cloudProvider, DEFAULT_WHISPER_MODEL, isValidKeyFormat, LOCAL_ENGINE } from './providers';
import { MODEL_CONFIG_UPDATED } from './useModelProviders';

export type KeyProblem = 'missing' | 'format';

export function keyProblem(providerId: string, key: string): KeyProblem | null {
  if (!key.trim()) return 'missing';
  return isValidKeyFormat(providerId, key) ? null : 'format';
}

export async function saveKey(providerId: string, key: string, model: string): Promise<void> {
  await saveApiKeyOnly(providerId, key.trim());
  await emit(MODEL_CONFIG_UPDATED, { provider: providerId, model, saved: true });
}

export async function activate(providerId: string, model: string, key: string): Promise<void> {
  await saveModelConfig({ provider: providerId, model, whisperModel: DEFAULT_WHISPER_MODEL, apiKey: key.trim(), ollamaEndpoint: null });
  await emit(MODEL_CONFIG_UPDATED, { provider: providerId, model });
}

export type DeleteOutcome = { kind: 'local' } | { kind: 'alternative'; provider: string } | { kind: 'plain' } | { kind: 'last' };

/**
 * Deletes a provider's key. When it is the active provider the local engine is
 * made active first; only if that fails, another provider with a key.
 */
export async function removeKey(
  providerId: string,
  activeProvider: string | null,
  keys: Record<string, string>,
  chosenModels: Record<string, string>,
): Promise<DeleteOutcome> {
  let outcome: DeleteOutcome = { kind: 'plain' };
  let switchedTo: { provider: string; model: string } | null = null;
  if (providerId === activeProvider) {
    try {
      await saveModelConfig({ ...LOCAL_ENGINE, whisperModel: DEFAULT_WHISPER_MODEL, apiKey: null, ollamaEndpoint: null });
      outcome = { kind: 'local' };
      switchedTo = { ...LOCAL_ENGINE };
    } catch {
      const other = CLOUD_PROVIDERS.find((p) => p.id !== providerId && (keys[p.id] ?? '').trim());
      if (!other) return { kind: 'last' };
      const model = chosenModels[other.id] ?? other.defaultModel;
      await saveModelConfig({ provider: other.id, model, whisperModel: DEFAULT_WHISPER_MODEL, apiKey: keys[other.id], ollamaEndpoint: null });
      outcome = { kind: 'alternative', provider: other.id };
      switchedTo = { provider: other.id, model };
    }
  }
  await deleteApiKey(providerId);
  await emit(MODEL_CONFIG_UPDATED, switchedTo ?? { provider: providerId, model: '', deleted: true });
  return outcome;
}

export const providerName = (id: string) => cloudProvider(id)?.name ?? id;
