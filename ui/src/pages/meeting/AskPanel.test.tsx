import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import { englishT } from '../../test/i18n';
import { renderInEnglish } from '../../test/withI18n';
import type { FakeCore } from '../../lib/bridge/transports/fake';
import { AskPanel } from './AskPanel';
import { buildRequest, filterCommands, historyKey, sourceExcerpt, type ChatMessage } from './askLogic';

const answer = (over: Record<string, unknown> = {}) => ({
  content: 'The budget is 40k.',
  responseType: 'question',
  confidence: 'high',
  modifiedNotes: null,
  isFullRewrite: false,
  clarifyOptions: null,
  sourceChunks: [],
  matchedRules: [],
  ...over,
});

function setup(core: FakeCore, indexed = true) {
  core.handle('rag_check_meeting_indexed', () => ({ isIndexed: indexed, hasChunks: indexed, hasEmbeddings: indexed, chunkCount: 2 }));
  const onApply = vi.fn(async () => {});
  renderInEnglish(
    <AskPanel meetingId="m1" notesMarkdown={() => '# Notes'} onClose={() => {}} onFindSource={() => {}} onApplyNotes={onApply} />,
  );
  return { onApply };
}

const field = () => screen.getByRole('textbox', { name: 'Message to Velm' });
const ask = async (text: string) => {
  await waitFor(() => expect((field() as HTMLTextAreaElement).disabled).toBe(false));
  fireEvent.change(field(), { target: { value: text } });
  fireEvent.keyDown(field(), { key: 'Enter' });
};

describe('the ask panel', () => {
  let core: FakeCore;
  beforeEach(() => {
    core = installFakeCore();
  });

  it('asks to prepare a meeting that is not indexed, and prepares it', async () => {
    let indexed = false;
    core.handle('rag_check_meeting_indexed', () => ({ isIndexed: indexed, hasChunks: indexed, hasEmbeddings: indexed, chunkCount: 0 }));
    core.handle('rag_chunk_meeting', () => ({ chunksCreated: 3, meetingId: 'm1' }));
    core.handle('rag_embed_meeting', () => {
      indexed = true;
      return { successCount: 3, failureCount: 0, meetingId: 'm1' };
    });
    renderInEnglish(<AskPanel meetingId="m1" notesMarkdown={() => ''} onClose={() => {}} onFindSource={() => {}} onApplyNotes={async () => {}} />);
    await screen.findByText("Hmm, Ask Velm isn't ready yet. Give it a little nudge?");
    expect((field() as HTMLTextAreaElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Start Ask Velm' }));
    await waitFor(() => expect((field() as HTMLTextAreaElement).disabled).toBe(false));
    expect(screen.queryByTestId('ask-not-ready')).toBeNull();
  });

  it('turns an embedding that reached nothing into an error message in the conversation', async () => {
    core.handle('rag_check_meeting_indexed', () => ({ isIndexed: false, hasChunks: false, hasEmbeddings: false, chunkCount: 0 }));
    core.handle('rag_chunk_meeting', () => ({ chunksCreated: 3, meetingId: 'm1' }));
    core.handle('rag_embed_meeting', () => ({ successCount: 0, failureCount: 3, meetingId: 'm1' }));
    renderInEnglish(<AskPanel meetingId="m1" notesMarkdown={() => ''} onClose={() => {}} onFindSource={() => {}} onApplyNotes={async () => {}} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Start Ask Velm' }));
    expect(await screen.findByText('Unable to connect to your AI assistant. Please check Settings.')).toBeTruthy();
  });

  it('sends a question with the history and notes, and shows the answer and its source', async () => {
    setup(core);
    core.handle('ask_velm', () =>
      answer({ sourceChunks: [{ chunkId: 'c1', chunkIndex: 0, textContent: 'We set the budget at forty thousand.', similarityScore: 0.87 }] }),
    );
    await ask('what is the budget?');
    expect(await screen.findByText('The budget is 40k.')).toBeTruthy();
    expect(screen.getByText('87% relevant')).toBeTruthy();
    const [call] = core.callsOf('ask_velm');
    expect(call.args.request).toMatchObject({
      meetingId: 'm1',
      message: 'what is the budget?',
      conversationHistory: [],
      currentNotesMarkdown: '# Notes',
      forcedIntent: null,
    });
    expect(JSON.parse(window.localStorage.getItem(historyKey('m1'))!)).toHaveLength(2);
  });

  it('shows model markup as text: no image, no script, nothing run', async () => {
    setup(core);
    const ran = vi.fn();
    (window as unknown as { __ran: () => void }).__ran = ran;
    const errors = vi.spyOn(console, 'error');
    core.handle('ask_velm', () =>
      answer({ content: 'Look: <img src=x onerror="window.__ran()"> and <script>window.__ran()</script> **done**' }),
    );
    await ask('show me');
    const bubble = (await screen.findByText('done')).closest('[data-role="assistant"]') as HTMLElement;
    expect(bubble.querySelector('img, script')).toBeNull();
    expect(bubble.textContent).toContain('<img src=x onerror="window.__ran()">');
    expect(bubble.textContent).toContain('<script>window.__ran()</script>');
    expect(ran).not.toHaveBeenCalled();
    expect(errors).not.toHaveBeenCalled();
  });

  it('re-sends the previous question with a clarification option, without repeating it', async () => {
    setup(core);
    core.handle('ask_velm', (args) =>
      (args.request as { forcedIntent: string | null }).forcedIntent
        ? answer({ content: 'Drafted.', responseType: 'task' })
        : answer({ content: 'Which one?', responseType: 'clarify', clarifyOptions: [{ label: 'Write an email', intent: 'task' }] }),
    );
    await ask('the email');
    fireEvent.click(await screen.findByRole('button', { name: 'Write an email' }));
    await screen.findByText('Drafted.');
    const requests = core.callsOf('ask_velm').map((c) => c.args.request as ReturnType<typeof buildRequest>);
    expect(requests[1]).toMatchObject({ message: 'the email', forcedIntent: 'task' });
    // The clarification is not sent back as history.
    expect(requests[1].conversationHistory).toEqual([{ role: 'user', content: 'the email' }]);
    expect(screen.getAllByText('the email')).toHaveLength(1);
  });

  it('sends "/email" with its prefix and the task intent', async () => {
    setup(core);
    core.handle('ask_velm', () => answer({ content: 'Dear board,', responseType: 'task' }));
    await waitFor(() => expect((field() as HTMLTextAreaElement).disabled).toBe(false));
    fireEvent.change(field(), { target: { value: '/ema' } });
    fireEvent.keyDown(field(), { key: 'Tab' });
    expect(screen.getByTestId('ask-command-chip').textContent).toContain('/email');
    await ask('to the board about the launch');
    await screen.findByText('Dear board,');
    expect(core.callsOf('ask_velm')[0].args.request).toMatchObject({
      message: 'draft an email to the board about the launch',
      forcedIntent: 'task',
    });
  });

  it('opens the review of suggested notes once and applies them', async () => {
    const { onApply } = setup(core);
    core.handle('ask_velm', () =>
      answer({ content: 'Shorter now.', responseType: 'notes_modification', modifiedNotes: '```markdown\n# Short\n```' }),
    );
    await ask('make it short');
    const dialog = await screen.findByRole('dialog', { name: 'Review Suggested Changes' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Accept Changes' }));
    await waitFor(() => expect(onApply).toHaveBeenCalledWith('# Short'));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(await screen.findByText(/Applied to Notes/)).toBeTruthy();
  });

  it('turns a failed ask into an error message and keeps the field usable', async () => {
    setup(core);
    core.handle('ask_velm', () => {
      throw 'Search failed: no embeddings';
    });
    await ask('anything');
    expect(await screen.findByText('Search failed: no embeddings')).toBeTruthy();
    await waitFor(() => expect((field() as HTMLTextAreaElement).disabled).toBe(false));
  });
});

describe('ask rules', () => {
  const t = englishT();
  const label = (c: { key: string }) => t(`chat.command.${c.key}.label`);

  it('offers, in table order, the commands whose name starts with or whose label holds the letters', () => {
    // "email" in two labels holds "ma" as well.
    expect(filterCommands('/ma', label).map((c) => c.command)).toEqual([
      '/email',
      '/make notes shorter',
      '/make notes longer',
      '/make notes more formal',
      '/make notes simpler',
      '/follow-up email',
      '/summarize',
    ]);
    expect(filterCommands('/make', label).map((c) => c.command)[0]).toBe('/make notes shorter');
  });

  it('leaves clarifications and undos out of the history and the last answer type', () => {
    const history: ChatMessage[] = [
      { id: '1', role: 'user', content: 'q1' },
      { id: '2', role: 'assistant', content: 'a1', responseType: 'task' },
      { id: '3', role: 'user', content: 'q2' },
      { id: '4', role: 'assistant', content: 'which?', responseType: 'clarify' },
      { id: '5', role: 'assistant', content: '', error: 'boom' },
    ];
    const request = buildRequest('m', 'next', history, '', null);
    expect(request.conversationHistory.map((m) => m.content)).toEqual(['q1', 'a1', 'q2', '']);
    expect(request.lastAssistantResponseType).toBe('task');
  });

  it('cuts a source excerpt around the first keyword of the question', () => {
    const text = `${'filler '.repeat(40)}the launch budget was approved by the board ${'tail '.repeat(80)}`;
    const { raw, shown } = sourceExcerpt('What about the budget?', text);
    expect(raw.length).toBe(400);
    expect(text.indexOf(raw)).toBe(text.indexOf('budget') - 100);
    expect(shown.startsWith('...')).toBe(true);
    expect(shown.length).toBeLessThanOrEqual(303);
    expect(sourceExcerpt('zzz', 'short text').shown).toBe('short text');
  });
});
