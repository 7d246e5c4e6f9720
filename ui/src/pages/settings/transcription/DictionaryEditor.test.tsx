import { fireEvent, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { renderInEnglish } from '../../../test/withI18n';
import { installSettingsCore } from '../settingsTestCore';
import { DictionaryEditor } from './DictionaryEditor';

function setup(dictionary: string[]) {
  const stored = { enabled: false, model_name: 'm', batch_size: 7, batch_timeout_seconds: 15, dictionary, context_prompt: 'ctx' };
  const fake = installSettingsCore({
    api_get_cleaning_config: () => stored,
    api_save_cleaning_config: ({ configData }) => void Object.assign(stored, configData),
  });
  const changed: unknown[] = [];
  fake.core.onEvent('cleaning-config-changed', (payload) => changed.push(payload));
  renderInEnglish(<DictionaryEditor />);
  return { ...fake, stored, changed };
}

describe('dictionary editor', () => {
  it('adds an entry, refuses a duplicate, and keeps the rest of the cleaning configuration', async () => {
    const { stored, changed } = setup(['Velmaris', 'k8s -> Kubernetes']);
    expect(await screen.findByText('2 / 500 entries')).toBeTruthy();
    const word = screen.getByLabelText('Word or phrase (e.g. Velmaris)');
    fireEvent.change(word, { target: { value: 'VELMARIS' } });
    fireEvent.keyDown(word, { key: 'Enter' });
    expect(screen.getByText('This word is already in your dictionary.')).toBeTruthy();

    fireEvent.change(word, { target: { value: 'postgres' } });
    fireEvent.change(screen.getByLabelText('Correction (optional)'), { target: { value: 'PostgreSQL' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    await waitFor(() => expect(stored.dictionary).toEqual(['Velmaris', 'k8s -> Kubernetes', 'postgres -> PostgreSQL']));
    expect(stored).toMatchObject({ batch_size: 7, context_prompt: 'ctx', enabled: false });
    expect(changed).toHaveLength(1);
  });

  it('imports pasted lines and reports what it added and skipped', async () => {
    const { stored } = setup(['Velmaris']);
    await screen.findByText('1 / 500 entries');
    fireEvent.change(screen.getByLabelText('Bulk import'), { target: { value: 'Kafka\n\nkafka\nvelmaris\n-> nothing' } });
    fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    expect(await screen.findByText('Added 1 · Skipped 1')).toBeTruthy();
    await waitFor(() => expect(stored.dictionary).toEqual(['Velmaris', 'Kafka']));
  });
});
