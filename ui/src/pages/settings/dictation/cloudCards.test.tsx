import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderInEnglish } from '../../../test/withI18n';
import type { AppProfile } from '../../dictation/styles';
import { AppStyleCard } from './AppStyleCard';
import { fakeDictationService as fakeService, profileRecord, snippetRecord } from './fakeDictationService';
import { SnippetsCard } from './SnippetsCard';

const UNREACHABLE = "Couldn't reach your Velm account right now. Check your connection and try again.";

const listed = () => [...document.querySelectorAll('[data-snippet]')].map((row) => row.getAttribute('data-snippet'));
const snippet = (id: string, trigger: string, deleted_at: string | null = null) => snippetRecord(id, trigger, undefined, deleted_at);
const profile = profileRecord;

afterEach(() => vi.restoreAllMocks());

describe('the snippets card', () => {
  it('creates only with both fields filled, on the button or Enter in the second field', async () => {
    const service = fakeService([snippet('a', 'sig'), snippet('gone', 'old', '2026-01-01T00:00:00Z')]);
    renderInEnglish(<SnippetsCard service={service} />);
    await screen.findByText('“sig”');
    expect(listed()).toEqual(['sig']);
    const trigger = screen.getByLabelText('Trigger');
    const expansion = screen.getByLabelText('Expands to…');
    const create = screen.getByRole('button', { name: 'Create' }) as HTMLButtonElement;
    for (const [t, e] of [
      ['', ''],
      ['addr', ''],
      ['  ', 'text'],
      ['addr', ' \n '],
    ]) {
      fireEvent.change(trigger, { target: { value: t } });
      fireEvent.change(expansion, { target: { value: e } });
      expect(create.disabled).toBe(true);
    }
    // Enter with a blank trigger adds nothing.
    fireEvent.keyDown(expansion, { key: 'Enter' });
    expect(service.addSnippet).not.toHaveBeenCalled();

    fireEvent.change(trigger, { target: { value: ' addr ' } });
    fireEvent.change(expansion, { target: { value: '12 Main St ' } });
    expect(create.disabled).toBe(false);
    fireEvent.keyDown(expansion, { key: 'Enter' });
    await waitFor(() => expect(listed()).toEqual(['addr', 'sig']));
    expect(service.addSnippet).toHaveBeenCalledWith(' addr ', '12 Main St ');
    expect((trigger as HTMLInputElement).value).toBe('');
    expect((expansion as HTMLInputElement).value).toBe('');
  });

  it('a snippet with a trigger already listed in another case replaces it', async () => {
    const service = fakeService([snippet('a', 'Sig'), snippet('b', 'addr')]);
    renderInEnglish(<SnippetsCard service={service} />);
    await screen.findByText('“Sig”');
    fireEvent.change(screen.getByLabelText('Trigger'), { target: { value: 'SIG' } });
    fireEvent.change(screen.getByLabelText('Expands to…'), { target: { value: 'Best, Ana' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    await waitFor(() => expect(listed()).toEqual(['SIG', 'addr']));
    expect(screen.getByTitle('Best, Ana')).toBeTruthy();
  });

  it('a failed delete brings the snippet back in its place and logs', async () => {
    const service = fakeService([snippet('a', 'one'), snippet('b', 'two'), snippet('c', 'three')]);
    service.deleteSnippet.mockRejectedValueOnce(new Error('offline'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    renderInEnglish(<SnippetsCard service={service} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Delete snippet: two' }));
    expect(listed()).toEqual(['one', 'three']);
    await waitFor(() => expect(listed()).toEqual(['one', 'two', 'three']));
    expect(warn).toHaveBeenCalledWith('[dictation] delete snippet failed:', expect.any(Error));
    // A delete that succeeds stays done.
    fireEvent.click(screen.getByRole('button', { name: 'Delete snippet: one' }));
    await waitFor(() => expect(service.deleteSnippet).toHaveBeenLastCalledWith('a'));
    expect(listed()).toEqual(['two', 'three']);
  });

  it('shows the unreachable notice when the list or an add fails, keeping what was typed', async () => {
    const service = fakeService();
    service.addSnippet.mockRejectedValueOnce(new Error('offline'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    renderInEnglish(<SnippetsCard service={service} />);
    expect(await screen.findByText('No snippets yet — add a trigger and its expansion below.')).toBeTruthy();
    expect(screen.queryByText(UNREACHABLE)).toBeNull();
    fireEvent.change(screen.getByLabelText('Trigger'), { target: { value: 'addr' } });
    fireEvent.change(screen.getByLabelText('Expands to…'), { target: { value: '12 Main St' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect(await screen.findByText(UNREACHABLE)).toBeTruthy();
    expect(warn).toHaveBeenCalledWith('[dictation] add snippet failed:', expect.any(Error));
    expect((screen.getByLabelText('Trigger') as HTMLInputElement).value).toBe('addr');

    const failing = fakeService();
    failing.snippets.mockRejectedValueOnce(new Error('offline'));
    const { container } = renderInEnglish(<SnippetsCard service={failing} />);
    expect(await within(container).findByText(UNREACHABLE)).toBeTruthy();
  });
});

const pressed = (bundleId: string) =>
  within(document.querySelector(`[data-app-style="${bundleId}"]`) as HTMLElement)
    .getAllByRole('button')
    .filter((b) => b.getAttribute('aria-pressed') === 'true')
    .map((b) => b.textContent);
const rows = () => [...document.querySelectorAll('[data-app-style]')].map((row) => row.getAttribute('data-app-style'));

describe('the per-app style card', () => {
  it('shows the presets with their stored tones, then the other applications', async () => {
    renderInEnglish(<AppStyleCard service={fakeService([], [profile('com.example.editor', 'verbatim', 'Editor'), profile('com.tinyspeck.slackmacgap', 'bulleted', 'Slack'), profile('com.apple.mail', 'professional', 'Mail')])} />);
    await waitFor(() => expect(rows()).toEqual(['com.apple.mail', 'com.tinyspeck.slackmacgap', 'notion.id', '*', 'com.example.editor']));
    expect(pressed('com.apple.mail')).toEqual(['Professional']);
    expect(pressed('com.tinyspeck.slackmacgap')).toEqual(['Match app tone']);
    expect(pressed('*')).toEqual(['Match app tone']);
    expect(pressed('com.example.editor')).toEqual(['Verbatim']);
    expect(screen.getByRole('group', { name: 'Everything else' })).toBeTruthy();
    expect(screen.getByRole('group', { name: 'Editor' })).toBeTruthy();
  });

  it('a tone for a preset without a profile creates it, and later choices update it', async () => {
    const service = fakeService();
    renderInEnglish(<AppStyleCard service={service} />);
    const notion = await screen.findByRole('group', { name: 'Notion' });
    fireEvent.click(within(notion).getByRole('button', { name: 'Casual' }));
    expect(pressed('notion.id')).toEqual(['Casual']);
    await waitFor(() => expect(service.storeAppProfile).toHaveBeenCalledWith({ bundle_id: 'notion.id', app_name: 'Notion', formatting: 'casual' }));
    fireEvent.click(within(notion).getByRole('button', { name: 'Verbatim' }));
    await waitFor(() => expect(service.storeAppProfile).toHaveBeenLastCalledWith({ bundle_id: 'notion.id', app_name: 'Notion', formatting: 'verbatim' }));
    expect(pressed('notion.id')).toEqual(['Verbatim']);
  });

  it('an older answer does not undo a newer choice', async () => {
    const service = fakeService();
    const answers: ((p: AppProfile) => void)[] = [];
    service.storeAppProfile.mockImplementation(() => new Promise((done) => answers.push(done)));
    renderInEnglish(<AppStyleCard service={service} />);
    const mail = await screen.findByRole('group', { name: 'Mail' });
    fireEvent.click(within(mail).getByRole('button', { name: 'Casual' }));
    fireEvent.click(within(mail).getByRole('button', { name: 'Professional' }));
    answers[1](profile('com.apple.mail', 'professional', 'Mail'));
    answers[0](profile('com.apple.mail', 'casual', 'Mail'));
    await waitFor(() => expect(pressed('com.apple.mail')).toEqual(['Professional']));
  });

  it('a failed store keeps the choice, logs and shows the unreachable notice', async () => {
    const service = fakeService();
    service.storeAppProfile.mockRejectedValueOnce(new Error('offline'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    renderInEnglish(<AppStyleCard service={service} />);
    fireEvent.click(within(await screen.findByRole('group', { name: 'Slack' })).getByRole('button', { name: 'Professional' }));
    expect(await screen.findByText(UNREACHABLE)).toBeTruthy();
    expect(pressed('com.tinyspeck.slackmacgap')).toEqual(['Professional']);
    expect(warn).toHaveBeenCalledWith('[dictation] app-profile upsert failed:', expect.any(Error));
  });
});
