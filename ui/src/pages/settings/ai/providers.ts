// The cloud language-model providers that take an API key, and the rules for
// their keys and models.
export interface CloudProvider {
  id: 'openai' | 'claude' | 'groq' | 'openrouter';
  name: string;
  description: string;
  models: readonly string[];
  defaultModel: string;
  keyPage: string;
  keyPrefix: string;
  keyFormat: RegExp;
}

export const CLOUD_PROVIDERS: readonly CloudProvider[] = [
  {
    id: 'openai',
    name: 'OpenAI',
    description: 'Access GPT-4, GPT-4o, o1, and other OpenAI models',
    models: ['gpt-4o', 'gpt-4o-mini', 'gpt-4-turbo', 'gpt-4', 'o1', 'o1-mini', 'o3-mini', 'gpt-3.5-turbo'],
    defaultModel: 'gpt-4o',
    keyPage: 'https://platform.openai.com/api-keys',
    keyPrefix: 'sk-',
    keyFormat: /^sk-[A-Za-z0-9_-]{32,}$/,
  },
  {
    id: 'claude',
    name: 'Anthropic Claude',
    description: 'Access Claude Sonnet and other Anthropic models',
    models: ['claude-3-5-sonnet-latest', 'claude-3-5-sonnet-20241022', 'claude-3-5-sonnet-20240620'],
    defaultModel: 'claude-3-5-sonnet-latest',
    keyPage: 'https://console.anthropic.com/settings/keys',
    keyPrefix: 'sk-ant-',
    keyFormat: /^sk-ant-[A-Za-z0-9_-]{32,}$/,
  },
  {
    id: 'groq',
    name: 'Groq',
    description: 'Ultra-fast inference with Llama and other models',
    models: ['llama-3.3-70b-versatile', 'llama-3.1-70b-versatile', 'mixtral-8x7b-32768'],
    defaultModel: 'llama-3.3-70b-versatile',
    keyPage: 'https://console.groq.com/keys',
    keyPrefix: 'gsk_',
    keyFormat: /^gsk_[A-Za-z0-9]{52}$/,
  },
  {
    id: 'openrouter',
    name: 'OpenRouter',
    description: 'Access to multiple AI models through a unified API',
    models: ['anthropic/claude-3.5-sonnet', 'openai/gpt-4o', 'google/gemini-pro-1.5', 'meta-llama/llama-3.1-405b'],
    defaultModel: 'anthropic/claude-3.5-sonnet',
    keyPage: 'https://openrouter.ai/keys',
    keyPrefix: 'sk-or-',
    keyFormat: /^sk-or-[A-Za-z0-9_-]{32,}$/,
  },
];

/** The in-process engine's configuration, active when no cloud provider is. */
export const LOCAL_ENGINE = { provider: 'stonewisp', model: 'ministral-3:3b' } as const;
export const DEFAULT_WHISPER_MODEL = 'large-v3';

export function cloudProvider(id: string): CloudProvider | undefined {
  return CLOUD_PROVIDERS.find((provider) => provider.id === id);
}

/** Whether the key (trimmed) has the shape its provider issues. */
export function isValidKeyFormat(providerId: string, key: string): boolean {
  const provider = cloudProvider(providerId);
  return provider ? provider.keyFormat.test(key.trim()) : false;
}

/** The model to show for a provider: the stored one when offered, else the default. */
export function offeredModel(providerId: string, stored: string | null | undefined): string {
  const provider = cloudProvider(providerId);
  if (!provider) return stored ?? '';
  return stored && provider.models.includes(stored) ? stored : provider.defaultModel;
}
