import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Toaster } from 'sonner';
import { describe, expect, it } from 'vitest';
import { renderInEnglish } from '../../../test/withI18n';
import { installSettingsCore, testAccount } from '../settingsTestCore';
import { AiTab } from './AiTab';

const account = testAccount({ user: { id: 'u1', email: 'a@b.c', roleId: 2 }, isDeveloper: true });

function setup(config: Record<string, unknown> | null, keys: Record<string, string>) {
  const stored = { config, keys: { ...keys } };
  const fake = installSettingsCore({
    api_get_model_config: () => stored.config,
    api_save_model_config: (args) => {
      stored.config = { ...args };
      return { status: 'success', message: 'ok' };
    },
    api_get_api_key: ({ provider }) => stored.keys[String(provider)] ?? '',
    api_save_api_key_only: ({ provider, apiKey }) => void (stored.keys[String(provider)] = String(apiKey)),
    api_delete_api_key: ({ provider }) => void delete stored.keys[String(provider)],
  });
  renderInEnglish(
    <>
      <Toaster />
      <AiTab account={account} />
    </>,
  );
  return { ...fake, stored };
}

const openDialog = async () => {
  fireEvent.click(await screen.findByRole('button', { name: 'Advanced Settings' }));
  return screen.findByRole('dialog', { name: 'Cloud AI Providers' });
};
const row = (dialog: HTMLElement, id: string) => dialog.querySelector<HTMLElement>(`[data-provider="${id}"]`)!;

describe('AI assistant tab', () => {
  it('shows and stores the default model when the stored one is not offered', async () => {
    const { stored } = setup({ provider: 'openai', model: 'llama-3.3-70b-versatile', whisperModel: 'large-v3' }, { openai: `sk-${'a'.repeat(40)}` });
    await waitFor(() => expect(stored.config?.model).toBe('gpt-4o'));
    expect(await screen.findByText('gpt-4o')).toBeTruthy();
  });

  it('lists nothing without keys', async () => {
    setup(null, {});
    expect(await screen.findByText(/No cloud providers configured/)).toBeTruthy();
  });

  it('refuses a Groq key of the wrong length and saves a good one', async () => {
    const { stored, core } = setup(null, {});
    const groq = row(await openDialog(), 'groq');
    const field = within(groq).getByLabelText('Groq API key');
    fireEvent.change(field, { target: { value: `gsk_${'x'.repeat(51)}` } });
    fireEvent.click(within(groq).getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Invalid Groq API key format. Please check your key.')).toBeTruthy();
    expect(core.callsOf('api_save_api_key_only')).toEqual([]);

    fireEvent.change(field, { target: { value: `  gsk_${'x'.repeat(52)} ` } });
    fireEvent.click(within(groq).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(stored.keys.groq).toBe(`gsk_${'x'.repeat(52)}`));
    expect(await screen.findByText(/Groq API key saved/)).toBeTruthy();
  });

  it('deleting the active provider key makes the local engine active', async () => {
    const key = `sk-ant-${'k'.repeat(40)}`;
    const { stored } = setup({ provider: 'claude', model: 'claude-3-5-sonnet-latest', whisperModel: 'large-v3' }, { claude: key });
    const claude = row(await openDialog(), 'claude');
    await waitFor(() => expect(within(claude).getByRole('button', { name: 'Delete API key' })).toBeTruthy());
    fireEvent.click(within(claude).getByRole('button', { name: 'Delete API key' }));
    const confirm = await screen.findByRole('alertdialog', { name: 'Delete Active Provider?' });
    fireEvent.click(within(confirm).getByRole('button', { name: 'Delete API key' }));
    await waitFor(() => expect(stored.keys.claude).toBeUndefined());
    expect(stored.config).toMatchObject({ provider: 'stonewisp', model: 'ministral-3:3b', apiKey: null });
    expect(await screen.findByText('API key deleted and switched to Velm default model')).toBeTruthy();
  });

  it.each([
    ['the core, with the stored configuration', { provider: 'groq', model: 'llama-3.1-70b-versatile', whisperModel: 'large-v3', apiKey: null, ollamaEndpoint: null }],
    ['the page, after a key was saved', { provider: 'groq', model: 'llama-3.3-70b-versatile', saved: true }],
  ])('model-config-updated from %s refreshes the list', async (_from, payload) => {
    const { stored, core } = setup(null, {});
    expect(await screen.findByText(/No cloud providers configured/)).toBeTruthy();
    stored.keys.groq = `gsk_${'g'.repeat(52)}`;
    stored.config = { provider: 'groq', model: 'llama-3.1-70b-versatile', whisperModel: 'large-v3' };
    core.emit('model-config-updated', payload, 'main');
    expect(await screen.findByText('Groq')).toBeTruthy();
  });
});
