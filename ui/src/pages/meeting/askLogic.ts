// The ask conversation's rules that need no screen: slash commands, what a
// request carries, the stored history, and the source excerpts.
import { displayText } from './transcriptFormat';

export type ResponseType = 'question' | 'notes_modification' | 'task' | 'undo' | 'clarify';

export type { AskRequest, SourceChunk } from '../../lib/cloud/hybridRag';
import type { AskRequest, SourceChunk } from '../../lib/cloud/hybridRag';

export interface ChatMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  slashCommand?: string;
  responseType?: ResponseType;
  sourceChunks?: SourceChunk[];
  modifiedNotes?: string | null;
  clarifyOptions?: { label: string; intent: string }[] | null;
  applied?: boolean;
  error?: string;
}

export interface SlashCommand {
  command: string;
  key: string;
  intent: ResponseType;
  /** Sent at once when chosen. */
  sends?: string;
  prefix?: string;
}

// Labels, descriptions and placeholders are catalogue texts under chat.command.<key>.
export const SLASH_COMMANDS: readonly SlashCommand[] = [
  { command: '/ask', key: 'ask', intent: 'question' },
  { command: '/email', key: 'email', intent: 'task', prefix: 'draft an email ' },
  { command: '/task', key: 'task', intent: 'task' },
  { command: '/adjust notes', key: 'adjustNotes', intent: 'notes_modification' },
  { command: '/make notes shorter', key: 'shorter', intent: 'notes_modification', sends: 'make the notes shorter and more concise' },
  { command: '/make notes longer', key: 'longer', intent: 'notes_modification', sends: 'expand the notes with more detail from the transcript' },
  { command: '/make notes more formal', key: 'formal', intent: 'notes_modification', sends: 'rewrite the notes in a more formal, professional tone' },
  { command: '/make notes simpler', key: 'simpler', intent: 'notes_modification', sends: 'simplify the notes using clearer, simpler language' },
  { command: '/action items', key: 'actionItems', intent: 'task', sends: 'list the action items from this meeting with owners' },
  { command: '/key decisions', key: 'keyDecisions', intent: 'task', sends: 'list the key decisions made in this meeting' },
  { command: '/follow-up email', key: 'followUp', intent: 'task', sends: 'draft a follow-up email based on this meeting' },
  { command: '/next steps', key: 'nextSteps', intent: 'task', sends: 'list the next steps and who is responsible for each' },
  { command: '/summarize', key: 'summarize', intent: 'notes_modification', sends: 'summarize this meeting' },
  { command: '/undo', key: 'undo', intent: 'undo', sends: 'undo' },
];

/** The commands offered for the field's text after its leading "/": by name start or label. */
export function filterCommands(typed: string, label: (c: SlashCommand) => string): SlashCommand[] {
  const query = typed.replace(/^\//, '').toLowerCase();
  return SLASH_COMMANDS.filter(
    (c) => c.command.slice(1).toLowerCase().startsWith(query) || label(c).toLowerCase().includes(query),
  );
}

export const historyKey = (meetingId: string) => `rag-chat-history-${meetingId}`;

export function loadHistory(meetingId: string): ChatMessage[] {
  try {
    const parsed: unknown = JSON.parse(window.localStorage.getItem(historyKey(meetingId)) ?? '[]');
    return Array.isArray(parsed) ? (parsed as ChatMessage[]) : [];
  } catch {
    return [];
  }
}

export function saveHistory(meetingId: string, messages: readonly ChatMessage[]): void {
  if (messages.length > 0) window.localStorage.setItem(historyKey(meetingId), JSON.stringify(messages));
}

export function buildRequest(
  meetingId: string,
  message: string,
  history: readonly ChatMessage[],
  notes: string,
  intent: string | null,
): AskRequest {
  const answered = history.filter((m) => m.role === 'assistant' && !m.error);
  const last = [...answered].reverse().find((m) => m.responseType !== 'clarify' && m.responseType !== 'undo');
  return {
    meetingId,
    message,
    conversationHistory: history
      .filter((m) => !(m.role === 'assistant' && (m.responseType === 'clarify' || m.responseType === 'undo')))
      .map((m) => ({ role: m.role, content: m.content })),
    currentNotesMarkdown: notes,
    forcedIntent: intent,
    lastAssistantResponseType: last?.responseType ?? null,
  };
}

const STOP_WORDS = new Set(
  'a an and are as at be by for from has he in is it of on that the to was will with what when where who which how do does did have had his her my your their this about'.split(
    ' ',
  ),
);

export const keywordsOf = (question: string) =>
  question
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s]/gu, ' ')
    .split(/\s+/)
    .filter((w) => w.length > 2 && !STOP_WORDS.has(w));

/** The window of a source's text around the question's first keyword: raw (for finding) and shown. */
export function sourceExcerpt(question: string, text: string): { raw: string; shown: string } {
  const lower = text.toLowerCase();
  let first = -1;
  for (const word of keywordsOf(question)) {
    const at = lower.indexOf(word);
    if (at >= 0 && (first < 0 || at < first)) first = at;
  }
  const start = Math.max(0, first - 100);
  const raw = text.slice(start, start + 400);
  let shown = raw;
  if (start > 0) {
    const blank = raw.slice(0, 50).indexOf(' ');
    if (blank >= 0) shown = '...' + raw.slice(blank + 1);
  }
  shown = displayText(shown);
  if (shown.length > 300) shown = shown.slice(0, 300) + '...';
  return { raw, shown };
}

/** The suggestion without an enclosing Markdown code fence. */
export function withoutFence(markdown: string): string {
  const fenced = /^\s*```[\w-]*\n([\s\S]*?)\n```\s*$/.exec(markdown);
  return fenced ? fenced[1] : markdown;
}
