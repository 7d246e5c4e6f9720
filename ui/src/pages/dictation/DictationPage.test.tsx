import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as services from '../../app/services';
import { installFakeCore } from '../../test/fakeCore';
import { renderInEnglish } from '../../test/withI18n';
import { DictationProvider } from './DictationContext';
import DictationPage from './DictationPage';
import type { DictationService } from './dictationService';
import type { HistoryItem } from './history';

const item = (id: string, text: string, at = new Date()): HistoryItem => ({ id, corrected_text: text, app_name: 'Slack', created_at: at.toISOString(), duration_ms: 3000 });

function service(history: HistoryItem[]) {
  let stored = [...history];
  return {
    stored: () => stored,
    add: (i: HistoryItem) => (stored = [i, ...stored]),
    api: {
      history: vi.fn(async (limit = 50, offset = 0) => ({ items: stored.slice(offset, offset + limit), has_more: false, next_offset: null })),
      deleteHistoryItem: vi.fn(async (id: string) => {
        stored = stored.filter((i) => i.id !== id);
      }),
      clearHistory: vi.fn(async () => 0),
      dictionary: vi.fn(async () => [
        { id: 'w1', word: 'Kubernetes', replacement: null, source: 'manual' as const, created_at: '', deleted_at: null },
        { id: 'w2', word: 'gone', replacement: null, source: 'manual' as const, created_at: '', deleted_at: '2026-01-01' },
      ]),
      addWord: vi.fn(async (word: string) => ({ id: 'new', word, replacement: null, source: 'manual' as const, created_at: '', deleted_at: null })),
      deleteEntry: vi.fn(async () => {}),
      snippets: vi.fn(async () => []),
      addSnippet: vi.fn(async () => null),
      deleteSnippet: vi.fn(async () => {}),
      appProfiles: vi.fn(async () => []),
      storeAppProfile: vi.fn(async () => null),
    } satisfies DictationService,
  };
}

function show(fake: ReturnType<typeof service>) {
  vi.spyOn(services, 'useCloudCredentials').mockReturnValue({ backendUrl: 'https://api.example.test', apiKey: 'pk', accessToken: 't' });
  const core = installFakeCore();
  core
    .handle('dictation_get_config', () => ({ enabled: true, available: true, settings: {}, onboarding_completed: true }))
    .handle('dictation_set_auth', () => null);
  renderInEnglish(
    <MemoryRouter initialEntries={['/dictation']}>
      <DictationProvider>
        <DictationPage service={fake.api} />
      </DictationProvider>
    </MemoryRouter>,
  );
  return core;
}

afterEach(() => vi.restoreAllMocks());

describe('the dictation page', () => {
  it('puts a finished dictation on top once, marked just now', async () => {
    const fake = service([item('a', 'first words')]);
    const core = show(fake);
    expect(await screen.findByText('first words')).toBeTruthy();
    fake.add(item('b', 'newest words'));
    act(() => core.emit('dictation-done', { text: 'newest words', raw_fallback: false, injected: true }));
    await screen.findByText('newest words');
    act(() => core.emit('dictation-done', { text: 'newest words', raw_fallback: false, injected: true }));
    await waitFor(() => expect(fake.api.history).toHaveBeenCalledTimes(3));
    const cards = [...document.querySelectorAll('[data-dictation]')].map((c) => c.getAttribute('data-dictation'));
    expect(cards).toEqual(['b', 'a']);
    expect(within(document.querySelector('[data-dictation="b"]') as HTMLElement).getByText('Just now')).toBeTruthy();
  });

  it('brings a dictation back when its delete fails', async () => {
    const fake = service([item('a', 'one'), item('b', 'two'), item('c', 'three')]);
    fake.api.deleteHistoryItem.mockRejectedValueOnce(new Error('offline'));
    show(fake);
    await screen.findByText('two');
    fireEvent.click(within(document.querySelector('[data-dictation="b"]') as HTMLElement).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(fake.api.deleteHistoryItem).toHaveBeenCalledWith('b'));
    await waitFor(() => expect([...document.querySelectorAll('[data-dictation]')].map((c) => c.getAttribute('data-dictation'))).toEqual(['a', 'b', 'c']));
  });

  it('keeps one chip for a word added in another letter case', async () => {
    const fake = service([]);
    show(fake);
    fireEvent.mouseDown(await screen.findByRole('tab', { name: /Dictionary/ }));
    await screen.findByText('Kubernetes');
    expect(screen.queryByText('gone')).toBeNull();
    const field = screen.getByPlaceholderText('Add a word — press ↵');
    fireEvent.change(field, { target: { value: ' kubernetes ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(fake.api.addWord).toHaveBeenCalledWith('kubernetes'));
    await waitFor(() => expect([...document.querySelectorAll('[data-word]')].map((c) => c.getAttribute('data-word'))).toEqual(['kubernetes']));
  });
});
