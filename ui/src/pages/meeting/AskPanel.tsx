// "Ask Velm": the conversation drawer of a meeting. Questions, tasks and note
// rewrites go to the retrieval service (the cloud's, or the core's while
// signed out or offline); answers are model text and are
// rendered as sanitised Markdown, never as raw HTML.
import { Copy, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText } from '../../lib/bridge';
import { getServices } from '../../lib/cloud/hybridServices';
import type { IndexStatus } from '../../lib/cloud/hybridRag';
import { writeClipboardText } from '../../lib/framework/app';
import {
  buildRequest,
  filterCommands,
  loadHistory,
  saveHistory,
  sourceExcerpt,
  withoutFence,
  type ChatMessage,
  type ResponseType,
  type SlashCommand,
} from './askLogic';
import { SafeMarkdown } from './SafeMarkdown';

const WAIT_STEP_MS = 3500;
const WAIT_KEYS = ['chat.analyzing', 'chat.thinking', 'chat.formulating'];

interface Props {
  meetingId: string;
  /** A private meeting: its questions stay on this device. */
  isPrivate?: boolean;
  notesMarkdown: () => string;
  onClose: () => void;
  onFindSource: (text: string, context: string) => void;
  onApplyNotes: (markdown: string) => Promise<void>;
}

const rag = () => getServices().rag;

// Suggestions opened by themselves once while the page stays open.
const reviewed = new Set<string>();

export function AskPanel({ meetingId, isPrivate = false, notesMarkdown, onClose, onFindSource, onApplyNotes }: Props) {
  const { t } = useTranslation();
  const route = { keptOnDevice: isPrivate };
  const [messages, setMessages] = useState<ChatMessage[]>(() => loadHistory(meetingId));
  const [index, setIndex] = useState<IndexStatus | null>(null);
  const [preparing, setPreparing] = useState(false);
  const [input, setInput] = useState('');
  const [active, setActive] = useState<SlashCommand | null>(null);
  const [menuIndex, setMenuIndex] = useState(0);
  const [waiting, setWaiting] = useState<number | null>(null);
  const [waitStep, setWaitStep] = useState(0);
  const [review, setReview] = useState<{ message: ChatMessage; current: string } | null>(null);
  const [applying, setApplying] = useState(false);
  const panel = useRef<HTMLDivElement>(null);
  const label = (c: SlashCommand) => t(`chat.command.${c.key}.label`);

  useEffect(() => saveHistory(meetingId, messages), [meetingId, messages]);

  const readIndex = async () => {
    try {
      setIndex(await rag().status(meetingId, route));
    } catch (e) {
      addAssistant({ content: '', error: errorText(e) || t('chat.failedIndex') });
    }
  };
  useEffect(() => {
    void readIndex();
    // Read once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [meetingId]);

  useEffect(() => {
    if (waiting === null) return;
    setWaitStep(0);
    const timer = setInterval(() => setWaitStep((s) => s + 1), WAIT_STEP_MS);
    return () => clearInterval(timer);
  }, [waiting]);

  // An unreviewed suggestion in the latest answer opens the review once.
  useEffect(() => {
    const last = messages.at(-1);
    if (!last || last.role !== 'assistant' || !last.modifiedNotes || last.applied || reviewed.has(last.id)) return;
    if (last.responseType !== 'notes_modification' && last.responseType !== 'undo') return;
    reviewed.add(last.id);
    setReview({ message: last, current: notesMarkdown() });
  }, [messages, notesMarkdown]);

  // Closes on an interaction outside the drawer.
  useEffect(() => {
    const outside = (event: PointerEvent) => {
      if (review) return;
      if (panel.current && !panel.current.contains(event.target as Node)) onClose();
    };
    document.addEventListener('pointerdown', outside);
    return () => document.removeEventListener('pointerdown', outside);
  }, [onClose, review]);

  function addAssistant(part: Partial<ChatMessage>) {
    setMessages((list) => [...list, { id: String(Date.now() + 1), role: 'assistant', content: '', ...part }]);
  }

  const prepare = async () => {
    setPreparing(true);
    try {
      await rag().chunk(meetingId, route);
      const embedded = await rag().embed(meetingId, route);
      if (embedded.successCount === 0 && embedded.failureCount > 0) throw new Error(t('chat.unableToConnect'));
      await readIndex();
    } catch (e) {
      addAssistant({ error: errorText(e) || t('chat.failedIndex') });
    } finally {
      setPreparing(false);
    }
  };

  const send = async (text: string, intent: string | null, options: { resend?: boolean; command?: string } = {}) => {
    const message = text.trim();
    if (!message || waiting !== null) return;
    const history = messages;
    if (!options.resend)
      setMessages((list) => [...list, { id: String(Date.now()), role: 'user', content: options.command ?? message, slashCommand: options.command }]);
    setInput('');
    setActive(null);
    setWaiting(Date.now());
    try {
      const answer = await rag().askVelm(buildRequest(meetingId, message, history, notesMarkdown(), intent), route);
      addAssistant({
        content: answer.content,
        responseType: answer.responseType as ResponseType,
        sourceChunks: answer.sourceChunks,
        modifiedNotes: answer.modifiedNotes,
        clarifyOptions: answer.clarifyOptions,
      });
    } catch (e) {
      addAssistant({ error: errorText(e) || t('chat.failedIndex') });
    } finally {
      setWaiting(null);
    }
  };

  const typedCommand = !active && input.startsWith('/') ? input : null;
  const menu = typedCommand !== null ? filterCommands(typedCommand, label) : [];

  const choose = (command: SlashCommand) => {
    if (command.sends) {
      void send(command.sends, command.intent, { command: command.command });
      return;
    }
    setActive(command);
    setInput('');
  };

  const submit = () => {
    const text = `${active?.prefix ?? ''}${input.trim()}`;
    if (!input.trim()) return;
    void send(text, active?.intent ?? null);
  };

  const apply = async () => {
    if (!review?.message.modifiedNotes) return;
    setApplying(true);
    try {
      await onApplyNotes(withoutFence(review.message.modifiedNotes));
      setMessages((list) => list.map((m) => (m.id === review.message.id ? { ...m, applied: true } : m)));
      toast.success(t('summary.notesUpdated'));
      setReview(null);
    } catch (e) {
      toast.error(t('chat.failedApply', { error: errorText(e) }));
    } finally {
      setApplying(false);
    }
  };

  const indexed = Boolean(index?.isIndexed);
  const placeholder = active
    ? t(`chat.command.${active.key}.placeholder`, { defaultValue: t('chat.typeRequest') })
    : indexed
      ? t('chat.inputPlaceholder')
      : t('chat.indexFirst');

  return (
    <aside
      ref={panel}
      data-testid="ask-panel"
      aria-label={t('chat.title')}
      className="absolute inset-y-0 right-0 z-30 flex w-full flex-col border-l border-gray-200 bg-white shadow-xl"
    >
      <header className="flex items-center justify-between border-b border-gray-200 px-4 py-2">
        <h2 className="font-semibold">{t('chat.title')}</h2>
        <button type="button" aria-label={t('common.close')} onClick={onClose}>
          <X size={18} />
        </button>
      </header>
      <div className="min-h-0 flex-1 space-y-3 overflow-y-auto p-4">
        {index && !indexed ? (
          <div data-testid="ask-not-ready" className="rounded border border-gray-200 p-3 text-sm">
            <p>{index.hasChunks && !index.hasEmbeddings ? t('chat.generatingEmbeddings', { count: index.chunkCount }) : t('chat.notReady')}</p>
            <button type="button" disabled={preparing} onClick={() => void prepare()} className="mt-2 rounded bg-gray-900 px-3 py-1 text-white disabled:opacity-50">
              {preparing ? t('chat.preparing') : t('chat.startAskVelm')}
            </button>
          </div>
        ) : null}
        {messages.map((m, i) => (
          <MessageView
            key={m.id + i}
            message={m}
            question={messages.slice(0, i).reverse().find((x) => x.role === 'user')?.content ?? ''}
            onClarify={(intent) => {
              const previous = messages.slice(0, i).reverse().find((x) => x.role === 'user');
              if (previous) void send(previous.content, intent, { resend: true });
            }}
            onReview={() => setReview({ message: m, current: notesMarkdown() })}
            onFindSource={onFindSource}
          />
        ))}
        {waiting !== null ? (
          <p data-testid="ask-waiting" className="text-sm text-gray-500">
            {waitStep < WAIT_KEYS.length ? `${t(WAIT_KEYS[waitStep])}...` : '⟳'}
          </p>
        ) : null}
      </div>
      <div className="relative border-t border-gray-200 p-3">
        {menu.length > 0 ? (
          <ul role="listbox" className="absolute bottom-full left-3 right-3 mb-1 max-h-64 overflow-y-auto rounded border border-gray-200 bg-white shadow">
            {menu.map((c, i) => (
              <li
                key={c.command}
                role="option"
                aria-selected={i === menuIndex % menu.length}
                className={`cursor-pointer px-3 py-1.5 text-sm ${i === menuIndex % menu.length ? 'bg-gray-100' : ''}`}
                onMouseDown={(e) => {
                  e.preventDefault();
                  choose(c);
                }}
              >
                <span className="font-mono">{c.command}</span> <span className="text-gray-600">{label(c)}</span>
                <span className="block text-xs text-gray-500">{t(`chat.command.${c.key}.description`)}</span>
              </li>
            ))}
          </ul>
        ) : null}
        {active ? (
          <span data-testid="ask-command-chip" className="mb-1 inline-flex items-center gap-1 rounded bg-gray-100 px-2 py-0.5 text-xs">
            {active.command}
            <button type="button" aria-label={t('chat.removeCommand')} onClick={() => setActive(null)}>
              ×
            </button>
            <span className="text-gray-500">{t('chat.backspaceToRemove')}</span>
          </span>
        ) : null}
        <textarea
          rows={2}
          aria-label={t('chat.inputLabel')}
          value={input}
          disabled={!indexed || waiting !== null}
          placeholder={placeholder}
          onChange={(e) => {
            setInput(e.target.value);
            setMenuIndex(0);
          }}
          onKeyDown={(e) => {
            if (menu.length > 0) {
              if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
                e.preventDefault();
                setMenuIndex((n) => (n + (e.key === 'ArrowDown' ? 1 : menu.length - 1)) % menu.length);
                return;
              }
              if (e.key === 'Enter' || e.key === 'Tab') {
                e.preventDefault();
                choose(menu[menuIndex % menu.length]);
                return;
              }
              if (e.key === 'Escape') {
                e.preventDefault();
                setInput('');
                return;
              }
            }
            if (e.key === 'Backspace' && input === '' && active) setActive(null);
            if (e.key === 'Enter' && !e.shiftKey) {
              e.preventDefault();
              submit();
            }
          }}
          className="w-full resize-none rounded border border-gray-300 p-2 text-sm"
        />
        <p className="text-xs text-gray-400">{t('chat.inputHint')}</p>
      </div>
      {review ? (
        <div role="dialog" aria-modal="true" aria-label={t('chat.reviewTitle')} className="fixed inset-0 z-50 flex items-center justify-center bg-black/30">
          <div className="flex max-h-[80vh] w-[56rem] flex-col rounded bg-white p-4 shadow-lg">
            <h3 className="font-semibold">{t('chat.reviewTitle')}</h3>
            <p className="text-sm text-gray-600">{t('chat.reviewDescription')}</p>
            <div className="mt-3 grid min-h-0 flex-1 grid-cols-2 gap-3 overflow-y-auto">
              <div>
                <h4 className="text-sm font-medium">{t('chat.currentNotes')}</h4>
                {review.current ? <SafeMarkdown text={review.current} /> : <p className="text-sm text-gray-500">{t('chat.noNotesYet')}</p>}
              </div>
              <div>
                <h4 className="text-sm font-medium">{t('chat.suggestedNotes')}</h4>
                <SafeMarkdown text={withoutFence(review.message.modifiedNotes ?? '')} />
              </div>
            </div>
            <div className="mt-3 flex justify-end gap-2">
              {review.message.applied ? (
                <>
                  <span className="text-sm text-green-700">{t('chat.changesApplied')}</span>
                  <button type="button" className="px-3 py-1 text-sm" onClick={() => setReview(null)}>
                    {t('common.close')}
                  </button>
                </>
              ) : (
                <>
                  <button type="button" className="px-3 py-1 text-sm" onClick={() => setReview(null)}>
                    {t('chat.dismiss')}
                  </button>
                  <button type="button" disabled={applying} className="rounded bg-gray-900 px-3 py-1 text-sm text-white" onClick={() => void apply()}>
                    {applying ? t('chat.applying') : t('chat.acceptChanges')}
                  </button>
                </>
              )}
            </div>
          </div>
        </div>
      ) : null}
    </aside>
  );
}

const BADGES: Partial<Record<ResponseType, string>> = {
  notes_modification: 'chat.badge.notesEdit',
  task: 'chat.badge.task',
  undo: 'chat.badge.undo',
  clarify: 'chat.badge.clarify',
};

function MessageView({
  message,
  question,
  onClarify,
  onReview,
  onFindSource,
}: {
  message: ChatMessage;
  question: string;
  onClarify: (intent: string) => void;
  onReview: () => void;
  onFindSource: (text: string, context: string) => void;
}) {
  const { t } = useTranslation();
  const [allSources, setAllSources] = useState(false);
  if (message.role === 'user')
    return (
      <div data-role="user" className="ml-8 rounded bg-gray-100 p-2 text-sm">
        {message.content}
      </div>
    );
  if (message.error)
    return (
      <div data-role="assistant-error" className="mr-8 rounded border border-red-200 bg-red-50 p-2 text-sm text-red-700">
        {message.error}
      </div>
    );
  const copy = async () => {
    try {
      await writeClipboardText(message.content);
      toast.success(t('chat.copiedToClipboard'));
    } catch {
      toast.error(t('chat.failedToCopy'));
    }
  };
  const sources = message.sourceChunks ?? [];
  const badge = message.responseType ? BADGES[message.responseType] : undefined;
  return (
    <div data-role="assistant" className="mr-8 space-y-2 rounded border border-gray-200 p-2 text-sm">
      {badge ? <span className="rounded bg-violet-100 px-1.5 text-xs text-violet-700">{t(badge)}</span> : null}
      <SafeMarkdown text={message.content} />
      {message.clarifyOptions?.length ? (
        <div className="flex flex-wrap gap-1">
          {message.clarifyOptions.map((o) => (
            <button key={o.intent + o.label} type="button" className="rounded border border-gray-300 px-2 py-0.5 text-xs" onClick={() => onClarify(o.intent)}>
              {o.label}
            </button>
          ))}
        </div>
      ) : null}
      {message.modifiedNotes ? (
        <button type="button" className="text-xs underline" onClick={onReview}>
          {message.applied ? `${t('chat.appliedToNotes')} · ${t('chat.viewChanges')}` : t('chat.viewSuggestedDraft')}
        </button>
      ) : null}
      {sources.length > 0 ? (
        <div className="space-y-1">
          <p className="text-xs font-medium text-gray-500">{t('chat.sourcesFromTranscript')}</p>
          {(allSources ? sources : sources.slice(0, 1)).map((s) => {
            const excerpt = sourceExcerpt(question, s.textContent);
            return (
              <button
                key={s.chunkId}
                type="button"
                className="block w-full rounded bg-gray-50 p-1.5 text-left text-xs"
                onClick={() => onFindSource(excerpt.shown.replace(/^\.\.\.|\.\.\.$/g, '').trim().slice(0, 200), excerpt.raw)}
              >
                “{excerpt.shown}”
                <span className="block text-gray-500">{t('chat.relevance', { percent: Math.round(s.similarityScore * 100) })}</span>
              </button>
            );
          })}
          {sources.length > 1 ? (
            <button type="button" className="text-xs underline" onClick={() => setAllSources((v) => !v)}>
              {allSources ? t('chat.collapse') : t('chat.viewMoreSources', { count: sources.length - 1 })}
            </button>
          ) : null}
        </div>
      ) : null}
      <button type="button" aria-label={t('chat.copyResponse')} title={t('chat.copyResponse')} onClick={() => void copy()}>
        <Copy size={14} />
      </button>
    </div>
  );
}
