import { describe, expect, it, vi } from 'vitest';
import { createDictationService } from './dictationService';
import { profileRecord, snippetRecord } from '../settings/dictation/fakeDictationService';
import { PRESET_APPS, restored, styleRows, toneOf, withSnippet, withTone } from './styles';

const snippet = (id: string, trigger: string) => snippetRecord(id, trigger, `${trigger} text`);
const profile = profileRecord;

describe('the cloud calls for snippets and application styles', () => {
  const recorded = (answer: unknown) => {
    const call = vi.fn(async (..._args: unknown[]) => answer);
    return { call, service: createDictationService(call as never) };
  };

  it('sends the trigger trimmed and the expansion as typed, and answers the first returned snippet', async () => {
    const made = snippet('s1', 'addr');
    const { call, service } = recorded({ snippets: [made, snippet('s2', 'other')] });
    expect(await service.addSnippet('  addr ', '  12 Main St\nSpringfield ')).toEqual(made);
    expect(call).toHaveBeenCalledWith('POST', '/dictation/snippets', { snippets: [{ trigger: 'addr', replacement: '  12 Main St\nSpringfield ' }] });
  });

  it('stores one profile per request and answers the first returned one', async () => {
    const stored = profile('notion.id', 'casual', 'Notion');
    const { call, service } = recorded({ profiles: [stored] });
    expect(await service.storeAppProfile({ bundle_id: 'notion.id', app_name: 'Notion', formatting: 'casual' })).toEqual(stored);
    expect(call).toHaveBeenCalledWith('POST', '/dictation/app-profiles', { profiles: [{ bundle_id: 'notion.id', app_name: 'Notion', formatting: 'casual' }] });
  });

  it.each([
    ['an empty answer', null],
    ['an answer without the list', {}],
    ['an empty list', { snippets: [], profiles: [] }],
  ])('answers null for %s', async (_, answer) => {
    const { service } = recorded(answer);
    expect(await service.addSnippet('a', 'b')).toBeNull();
    expect(await service.storeAppProfile({ bundle_id: '*', app_name: 'Everything else', formatting: 'match' })).toBeNull();
  });

  it('lists with GET, deletes by escaped id, and reads anything but a list as empty', async () => {
    const { call, service } = recorded({ unexpected: true });
    expect(await service.snippets()).toEqual([]);
    expect(await service.appProfiles()).toEqual([]);
    await service.deleteSnippet('a/b');
    expect(call.mock.calls.map((c) => `${c[0]} ${c[1]}`)).toEqual(['GET /dictation/snippets', 'GET /dictation/app-profiles', 'DELETE /dictation/snippets/a%2Fb']);
  });
});

describe('snippet and style rules', () => {
  it.each([
    ['professional', 'professional'],
    ['casual', 'casual'],
    ['verbatim', 'verbatim'],
    ['match', 'match'],
    ['formal', 'match'],
    ['Casual', 'match'],
    ['', 'match'],
    [null, 'match'],
  ])('a stored formatting %j shows as the tone %s', (formatting, tone) => {
    expect(toneOf(formatting)).toBe(tone);
  });

  it('a new snippet goes first and replaces the one with its trigger in any case', () => {
    const list = [snippet('a', 'Sig'), snippet('b', 'addr'), snippet('c', 'SIGN')];
    expect(withSnippet(list, snippet('n', 'sig')).map((s) => s.id)).toEqual(['n', 'b', 'c']);
    // The cloud may answer an updated copy of a listed snippet.
    expect(withSnippet(list, snippet('b', 'address')).map((s) => s.id)).toEqual(['b', 'a', 'c']);
  });

  it('lists the presets in order with their stored tones, then the other applications', () => {
    const rows = styleRows([profile('com.example.editor', 'verbatim', 'Editor'), profile('notion.id', 'professional'), profile('org.nameless', 'odd', '  ')]);
    expect(rows.map((r) => [r.bundleId, r.name, r.tone])).toEqual([
      ['com.apple.mail', 'Mail', 'match'],
      ['com.tinyspeck.slackmacgap', 'Slack', 'match'],
      ['notion.id', 'Notion', 'professional'],
      ['*', 'Everything else', 'match'],
      ['com.example.editor', 'Editor', 'verbatim'],
      ['org.nameless', 'org.nameless', 'match'],
    ]);
    expect(PRESET_APPS.map((a) => a.bundleId)).toEqual(['com.apple.mail', 'com.tinyspeck.slackmacgap', 'notion.id', '*']);
  });

  it('a tone for an application without a profile adds a pending one; with a profile it changes that one', () => {
    const [mail] = styleRows([]);
    expect(withTone([], mail, 'casual')).toEqual([
      { id: 'pending-com.apple.mail', bundle_id: 'com.apple.mail', app_name: 'Mail', tone_instructions: null, formatting: 'casual', updated_at: null },
    ]);
    const stored = [profile('com.apple.mail', 'casual', 'Mail')];
    expect(withTone(stored, mail, 'verbatim')).toEqual([{ ...stored[0], formatting: 'verbatim' }]);
  });

  it.each([
    ['its old place', ['a', 'c'], 1, ['a', 'b', 'c']],
    ['the end when the list shrank', ['a'], 3, ['a', 'b']],
    ['nowhere when it is listed again', ['b', 'a'], 0, ['b', 'a']],
  ])('a failed delete puts the record back at %s', (_, ids, index, expected) => {
    expect(restored(ids.map((id) => snippet(id, id)), snippet('b', 'b'), index).map((s) => s.id)).toEqual(expected);
  });
});
