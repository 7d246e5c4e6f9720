// Model configuration and provider keys of the native core. Keys are sealed in
// the database by the core; the page only passes them through.
import { invoke } from '../bridge';

export interface ModelConfig {
  provider: string;
  model: string;
  whisperModel: string;
  apiKey?: string | null;
  ollamaEndpoint?: string | null;
}

export interface TranscriptConfig {
  provider: string;
  model: string;
  apiKey?: string | null;
}

export const getModelConfig = () => invoke<ModelConfig | null>('api_get_model_config');

export const saveModelConfig = (config: ModelConfig) =>
  invoke('api_save_model_config', {
    provider: config.provider,
    model: config.model,
    whisperModel: config.whisperModel,
    apiKey: config.apiKey ?? null,
    ollamaEndpoint: config.ollamaEndpoint ?? null,
  });

export const getApiKey = (provider: string) => invoke<string | null>('api_get_api_key', { provider });

export const saveApiKeyOnly = (provider: string, apiKey: string) =>
  invoke<null>('api_save_api_key_only', { provider, apiKey, authToken: null });

export const deleteApiKey = (provider: string) => invoke<null>('api_delete_api_key', { provider, authToken: null });

export const getTranscriptConfig = () => invoke<TranscriptConfig | null>('api_get_transcript_config');

export const getTranscriptApiKey = (provider: string) => invoke<string | null>('api_get_transcript_api_key', { provider });

/** Sets the language-model engine ("stonewisp" is the in-process one). */
export const setLlmEngine = (engine: string) => invoke<null>('set_llm_engine', { engine });
