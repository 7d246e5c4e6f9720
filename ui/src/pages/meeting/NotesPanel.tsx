// The right-hand panel of the meeting page: the user's notepad, the AI notes
// (generated, edited, regenerated with a template or context, undone) or a
// lecture summary, and the meeting's action items.
import { Copy, RefreshCw, Star } from 'lucide-react';
import { forwardRef, useCallback, useEffect, useImperativeHandle, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText, logFailure } from '../../lib/bridge';
import type { SpeakerNames } from '../../lib/bridge/speakers';
import { useBridgeEvent } from '../../lib/bridge/subscription';
import {
  getMeetingTemplate,
  getModelConfig,
  getPreviousSummaryRevision,
  getUserNotes,
  listTemplates,
  saveUserNotes,
  savePreRegenerationSnapshot,
  setMeetingTemplate,
  setTemplateFavorite,
  type ModelConfig,
  type TemplateEntry,
} from '../../lib/commands/meeting';
import { writeClipboardText } from '../../lib/framework/app';
import { MeetingActionItems } from './MeetingActionItems';
import { NotesEditor, type EditorContent, type NotesEditorHandle } from './NotesEditor';
import { hasRealContent, notesToMarkdown, type NoteBlock } from './notepadMarkdown';
import { summaryWatch, useWatchVersion } from './sharedWatch';
import { legacyMarkdown, readSummaryObject, type SummaryData } from './summaryData';
import { DEFAULT_TEMPLATE, lastNotesFailure, notesTranscriptText, requestNotes, runningNotesRequest } from './summaryRequest';
import type { Segment } from './transcriptFormat';

export type NotesTab = 'notepad' | 'ai' | 'actions';
const RUNNING = new Set(['processing', 'summarizing', 'regenerating']);
export const UNDO_WINDOW_MS = 60000;

export interface NotesPanelHandle {
  flush: () => Promise<void>;
  summaryMarkdown: () => string;
  regenerate: () => void;
}

interface Props {
  meeting: { id: string; title: string; createdAt: string };
  segments: Segment[];
  speakerNames: SpeakerNames;
  summary: SummaryData | null;
  lecture: Record<string, unknown> | null;
  generatedAt?: string;
  revision?: number;
  reloadSummary: () => Promise<void>;
  saveSummary: (content: EditorContent) => Promise<void>;
  isRecording: boolean;
  initialTab: NotesTab | null;
  contextText: string;
  setContextText: (text: string) => void;
  autoGenerate: boolean;
  onAutoGenerateStarted: () => void;
  openActionCount: number;
  onActionItemsChanged: () => void;
}

function sortTemplates(list: TemplateEntry[]): TemplateEntry[] {
  return [...list].sort(
    (a, b) =>
      Number(Boolean(b.is_favorite)) - Number(Boolean(a.is_favorite)) ||
      Number(Boolean(b.is_builtin)) - Number(Boolean(a.is_builtin)) ||
      (b.created_at ?? '').localeCompare(a.created_at ?? ''),
  );
}

export const NotesPanel = forwardRef<NotesPanelHandle, Props>(function NotesPanel(props, ref) {
  const { meeting, segments, speakerNames, summary, lecture, generatedAt, isRecording } = props;
  const { t } = useTranslation();
  useWatchVersion();
  const [tab, setTab] = useState<NotesTab>(props.initialTab ?? (isRecording ? 'notepad' : 'ai'));
  const [config, setConfig] = useState<ModelConfig | null | undefined>(undefined);
  const [templates, setTemplates] = useState<TemplateEntry[]>([]);
  const [templateId, setTemplateId] = useState(DEFAULT_TEMPLATE);
  const [error, setError] = useState<string | null>(() => lastNotesFailure(meeting.id));
  const [notes, setNotes] = useState<{ blocks: NoteBlock[] | null; loaded: boolean }>({ blocks: null, loaded: false });
  const [notepadReady, setNotepadReady] = useState(false);
  const [notepadChanged, setNotepadChanged] = useState(false);
  const [contextOpen, setContextOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const summaryEditor = useRef<NotesEditorHandle>(null);
  const notepad = useRef<NotesEditorHandle>(null);
  const id = meeting.id;
  const status = summaryWatch.getStatus(id) ?? (error ? 'error' : summary ? 'completed' : 'idle');
  const running = RUNNING.has(status);

  useEffect(() => {
    getModelConfig().then(setConfig, (e) => {
      logFailure('[NotesPanel]', 'Failed to load model config', e);
      setConfig(null);
    });
    listTemplates().then((list) => setTemplates(sortTemplates(list)), (e) => logFailure('[NotesPanel]', 'Failed to load templates', e));
    getMeetingTemplate(id).then((tid) => setTemplateId(tid || DEFAULT_TEMPLATE), () => {});
    setNotes({ blocks: null, loaded: false });
    setNotepadReady(false);
    getUserNotes(id).then(
      (n) => setNotes({ blocks: Array.isArray(n.content_json) ? (n.content_json as NoteBlock[]) : null, loaded: true }),
      () => setNotes({ blocks: null, loaded: true }),
    );
  }, [id]);

  // Settings changed elsewhere: the next generation uses the new model.
  useBridgeEvent(
    'model-config-updated',
    () => {
      getModelConfig().then(setConfig, (e) => logFailure('[NotesPanel]', 'Failed to reload model config', e));
    },
    '[NotesPanel]',
  );

  // A running generation that produced notes hands back to the notes tab.
  const baseline = summaryWatch.getBaseline(id);
  useEffect(() => {
    if (running && generatedAt && baseline !== null && generatedAt !== baseline) {
      summaryWatch.setStatus(id, null);
      summaryWatch.setBaseline(id, null);
    }
  }, [running, generatedAt, baseline, id]);

  const notepadMarkdown = useCallback(() => {
    const live = notepad.current?.content().summary_json as NoteBlock[] | undefined;
    if (live && hasRealContent(live)) return notesToMarkdown(live);
    return notes.blocks ? notesToMarkdown(notes.blocks) : '';
  }, [notes.blocks]);

  const summaryMarkdown = useCallback(() => {
    if (summaryEditor.current) return summaryEditor.current.content().markdown;
    if (!summary) return '';
    return summary.kind === 'legacy' ? legacyMarkdown(summary) : summary.markdown;
  }, [summary]);

  // How the panel follows a request, its own or one already under way (the recording's hand-over).
  const follow = useCallback(
    (job: Promise<void>, regeneration: boolean) =>
      job.then(
        () => {
          void props.reloadSummary();
          if (regeneration) summaryWatch.setUndoDeadline(id, Date.now() + UNDO_WINDOW_MS);
        },
        (e: unknown) => {
          const message = errorText(e) || t('summary.unknownError');
          setError(message);
          toast.error(t(regeneration ? 'summary.failedRegenerate' : 'summary.failedGenerate'), { description: message });
        },
      ),
    [id, props, t],
  );

  const request = useCallback(
    async (text: string, options: { regeneration: boolean; customPrompt?: string; template?: string }) => {
      setError(null);
      if (!text.trim()) {
        setError(t('summary.noTranscriptText'));
        return;
      }
      await follow(
        requestNotes({
          meetingId: id,
          text,
          config: config ?? null,
          customPrompt: options.customPrompt ?? '',
          templateId: options.template ?? templateId,
          userNotesMarkdown: notepadMarkdown(),
          regeneration: options.regeneration,
          baseline: generatedAt ?? '',
        }),
        options.regeneration,
      );
    },
    [config, follow, generatedAt, id, notepadMarkdown, t, templateId],
  );

  const snapshot = useCallback(async () => {
    const content = summaryEditor.current?.content();
    try {
      await savePreRegenerationSnapshot(id, content?.markdown, content?.summary_json);
    } catch (e) {
      logFailure('[NotesPanel]', 'Failed to save the pre-regeneration snapshot', e);
    }
  }, [id]);

  const generate = useCallback(
    async (options: { customPrompt?: string; fullRewrite?: boolean; template?: string } = {}) => {
      if (notepad.current?.isDirty()) await notepad.current.flush();
      setNotepadChanged(false);
      if (config === undefined) {
        toast.info(t('summary.loadingSettings'));
        return;
      }
      if (segments.length === 0) {
        toast.error(t('summary.noTranscripts'));
        return;
      }
      if (options.fullRewrite) {
        summaryWatch.setStatus(id, 'regenerating');
        summaryWatch.setBaseline(id, generatedAt ?? '');
        summaryWatch.setUndoDeadline(id, null);
        await snapshot();
      }
      const text = notesTranscriptText(segments, speakerNames, t);
      await request(text, { regeneration: Boolean(options.fullRewrite), ...options });
    },
    [config, generatedAt, id, request, segments, snapshot, speakerNames, t],
  );

  const regenerate = useCallback(() => {
    summaryWatch.setUndoDeadline(id, null);
    void generate({ fullRewrite: true });
  }, [generate, id]);

  // The page's auto-generation of a new meeting's notes: once settings and the notepad are in.
  const { autoGenerate, onAutoGenerateStarted } = props;
  useEffect(() => {
    if (!autoGenerate) return;
    // A request already under way (the recording's hand-over) is followed, never doubled.
    const running = runningNotesRequest(id);
    if (running) {
      onAutoGenerateStarted();
      void follow(running, false);
      return;
    }
    if (config === undefined || !notes.loaded) return;
    if (!summary && !notepadReady) return;
    onAutoGenerateStarted();
    void generate({ customPrompt: props.contextText });
  }, [autoGenerate, config, notes.loaded, notepadReady, summary, generate, follow, id, onAutoGenerateStarted, props.contextText]);

  useImperativeHandle(
    ref,
    () => ({
      flush: async () => {
        await summaryEditor.current?.flush();
        await notepad.current?.flush();
      },
      summaryMarkdown,
      regenerate,
    }),
    [summaryMarkdown, regenerate],
  );

  const chooseTemplate = async (template: TemplateEntry) => {
    setMenuOpen(false);
    if (!template.is_favorite)
      setTemplateFavorite(template.id, true).catch((e) => logFailure('[NotesPanel]', 'Failed to mark favourite', e));
    setTemplateId(template.id);
    try {
      await setMeetingTemplate(id, template.id);
    } catch (e) {
      logFailure('[NotesPanel]', 'Failed to store the template', e);
    }
    toast.success(t('summary.templateSelected'), { description: t('summary.usingTemplate', { name: template.name }) });
    if (!isRecording) void generate({ fullRewrite: true, customPrompt: props.contextText, template: template.id });
  };

  const toggleFavorite = async (template: TemplateEntry) => {
    try {
      await setTemplateFavorite(template.id, !template.is_favorite);
      toast.success(t(template.is_favorite ? 'summary.removedFavorite' : 'summary.addedFavorite'));
      setTemplates((list) =>
        sortTemplates(list.map((x) => (x.id === template.id ? { ...x, is_favorite: !x.is_favorite } : x))),
      );
    } catch {
      toast.error(t('summary.failedFavorite'));
    }
  };

  const copy = async () => {
    let text = '';
    let done = '';
    const date = (value: Date) =>
      value.toLocaleString('en-US', { month: 'long', day: 'numeric', year: 'numeric', hour: '2-digit', minute: '2-digit' });
    if (tab === 'ai') {
      const body = summaryMarkdown();
      if (!body.trim()) {
        toast.info(t('summary.nothingToCopySummary'));
        return;
      }
      text = [
        `# Meeting Summary: ${meeting.title}`,
        '',
        `**Meeting ID:** ${meeting.id}`,
        `**Date:** ${date(new Date(meeting.createdAt))}`,
        `**Copied on:** ${date(new Date())}`,
        '',
        '---',
        '',
        body,
      ].join('\n');
      done = t('summary.summaryCopied');
    } else if (tab === 'notepad') {
      const body = notepadMarkdown();
      if (!body.trim()) {
        toast.info(t('summary.nothingToCopy'));
        return;
      }
      const day = new Date(meeting.createdAt).toLocaleDateString('en-US', { month: 'long', day: 'numeric', year: 'numeric' });
      text = [`# My Notes: ${meeting.title}`, '', `**Date:** ${day}`, '', '---', '', body].join('\n');
      done = t('summary.notepadCopied');
    } else return;
    try {
      await writeClipboardText(text);
      toast.success(done);
    } catch {
      toast.error(t('summary.failedCopy'));
    }
  };

  const aiLabel = lecture ? t('lectureSummary.tabLabel') : t('summary.aiNotes');
  const tabs: [NotesTab, string][] = [
    ['notepad', t('summary.yourNotepad')],
    ['ai', aiLabel],
    ['actions', props.openActionCount > 0 ? `${t('actionItems.title')} (${props.openActionCount})` : t('actionItems.title')],
  ];

  return (
    <section data-testid="notes-panel" className="flex h-full min-h-0 flex-col">
      <div role="tablist" className="flex items-center gap-1 border-b border-gray-200 px-3">
        {tabs.map(([key, label]) => (
          <button
            key={key}
            role="tab"
            type="button"
            aria-selected={tab === key}
            onClick={() => setTab(key)}
            className={`px-3 py-2 text-sm ${tab === key ? 'border-b-2 border-gray-900 font-semibold' : 'text-gray-600'}`}
          >
            {label}
          </button>
        ))}
        <div className="ml-auto flex items-center gap-1">
          {tab === 'ai' && !running ? (
            <>
              {summary ? (
                <button type="button" className="rounded p-1 hover:bg-gray-100" title={t('summary.regenerate')} aria-label={t('summary.regenerate')} onClick={regenerate}>
                  <RefreshCw size={16} />
                </button>
              ) : null}
              <button type="button" className="rounded px-2 py-1 text-xs hover:bg-gray-100" onClick={() => setContextOpen(true)}>
                {props.contextText ? t('summary.editContext') : t('summary.addContext')}
              </button>
              {templates.length > 0 ? (
                <div className="relative">
                  <button type="button" aria-haspopup="menu" aria-expanded={menuOpen} className="rounded px-2 py-1 text-xs hover:bg-gray-100" onClick={() => setMenuOpen((o) => !o)}>
                    {t('summary.templates')}
                  </button>
                  {menuOpen ? (
                    <ul role="menu" className="absolute right-0 z-20 mt-1 max-h-80 w-64 overflow-y-auto rounded border border-gray-200 bg-white py-1 shadow">
                      {templates.map((template) => (
                        <li key={template.id} className="flex items-center">
                          <button role="menuitem" type="button" className="flex-1 px-3 py-1.5 text-left text-sm hover:bg-gray-100" onClick={() => void chooseTemplate(template)}>
                            {template.name}
                          </button>
                          <button
                            type="button"
                            className="px-2"
                            aria-label={t(template.is_favorite ? 'summary.removeFavorite' : 'summary.addFavorite')}
                            onClick={() => void toggleFavorite(template)}
                          >
                            <Star size={14} className={template.is_favorite ? 'fill-amber-400 text-amber-500' : 'text-gray-400'} />
                          </button>
                        </li>
                      ))}
                    </ul>
                  ) : null}
                </div>
              ) : null}
            </>
          ) : null}
          {tab !== 'actions' && !running ? (
            <button
              type="button"
              className="rounded p-1 hover:bg-gray-100"
              title={tab === 'ai' ? t('summary.copySummary') : t('summary.copyNotepad')}
              aria-label={tab === 'ai' ? t('summary.copySummary') : t('summary.copyNotepad')}
              onClick={() => void copy()}
            >
              <Copy size={16} />
            </button>
          ) : null}
        </div>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto p-3">
        <div hidden={tab !== 'notepad'}>
          {notes.loaded ? (
            <NotesEditor
              ref={notepad}
              testId="notepad-editor"
              contentKey={`${id}-notepad`}
              blocks={notes.blocks}
              showIndicator={false}
              onReady={() => setNotepadReady(true)}
              onSave={async (content) => {
                if (!hasRealContent(content.summary_json as NoteBlock[])) return;
                try {
                  await saveUserNotes(id, content.summary_json);
                  setNotepadChanged(true);
                } catch (e) {
                  logFailure('[NotesPanel]', 'Failed to save the notepad', e);
                  throw e;
                }
              }}
            />
          ) : null}
        </div>
        {tab === 'ai' ? (
          <AiNotes
            status={status}
            error={error}
            summary={summary}
            lecture={lecture}
            hasTranscripts={segments.length > 0}
            isRecording={isRecording}
            canGenerate={Boolean(config?.provider && config?.model)}
            notepadChanged={notepadChanged && Boolean(summary)}
            onDismissNotepadChange={() => setNotepadChanged(false)}
            onGenerate={() => void generate({ customPrompt: props.contextText })}
            onRegenerateWithContext={() => void generate({ fullRewrite: true, customPrompt: props.contextText })}
            meetingId={id}
            editorRef={summaryEditor}
            saveSummary={props.saveSummary}
            reloadSummary={props.reloadSummary}
            generatedAt={generatedAt}
            revision={props.revision}
          />
        ) : null}
        {tab === 'actions' ? (
          <MeetingActionItems meeting={meeting} onChanged={props.onActionItemsChanged} />
        ) : null}
      </div>
      {contextOpen ? (
        <ContextDialog
          text={props.contextText}
          onChange={props.setContextText}
          running={running}
          onClose={() => setContextOpen(false)}
          onApply={() => {
            setContextOpen(false);
            void generate({ fullRewrite: true, customPrompt: props.contextText });
          }}
        />
      ) : null}
    </section>
  );
});

interface AiNotesProps {
  status: string;
  error: string | null;
  summary: SummaryData | null;
  lecture: Record<string, unknown> | null;
  hasTranscripts: boolean;
  isRecording: boolean;
  canGenerate: boolean;
  notepadChanged: boolean;
  onDismissNotepadChange: () => void;
  onGenerate: () => void;
  onRegenerateWithContext: () => void;
  meetingId: string;
  editorRef: React.RefObject<NotesEditorHandle | null>;
  saveSummary: (content: EditorContent) => Promise<void>;
  reloadSummary: () => Promise<void>;
  generatedAt?: string;
  revision?: number;
}

const STEP_KEYS = ['analyzing', 'keyPoints', 'context', 'organizing', 'template', 'preparing'] as const;
const STEP_MS = 5500;

function GeneratingView() {
  const { t } = useTranslation();
  const [step, setStep] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setStep((s) => s + 1), STEP_MS);
    return () => clearInterval(timer);
  }, []);
  return (
    <div data-testid="generating-notes" className="py-10 text-center">
      <h3 className="text-base font-semibold">{t('summary.generatingTitle')}</h3>
      <p className="mt-2 text-sm text-gray-600">
        {step < STEP_KEYS.length ? t(`summary.step.${STEP_KEYS[step]}`) : <span className="animate-spin">⟳</span>}
      </p>
      <p className="mt-6 text-sm">{t('summary.stepAway')}</p>
      <p className="text-xs text-gray-500">{t('summary.weWillNotify')}</p>
    </div>
  );
}

function AiNotes(props: AiNotesProps) {
  const { t } = useTranslation();
  const { status, summary } = props;
  if (RUNNING.has(status)) return <GeneratingView />;
  if (!summary && status === 'error')
    return (
      <div className="py-10 text-center">
        <h3 className="font-semibold">{t('summary.couldNotGenerate')}</h3>
        <p className="text-sm text-gray-600">{t('summary.couldNotGenerateHint')}</p>
        {props.error ? <p className="mt-2 text-xs text-red-600">{props.error}</p> : null}
        <button type="button" className="mt-4 rounded bg-gray-900 px-3 py-1.5 text-sm text-white" onClick={props.onGenerate}>
          {t('summary.tryAgain')}
        </button>
      </div>
    );
  if (summary && props.hasTranscripts)
    return (
      <div>
        <UndoBar meetingId={props.meetingId} onUndone={props.reloadSummary} saveSummary={props.saveSummary} />
        {props.notepadChanged ? (
          <div className="mb-2 flex items-center gap-2 rounded border border-amber-200 bg-amber-50 p-2 text-sm">
            <div className="flex-1">
              <p className="font-medium">{t('summary.notepadChanged')}</p>
              <p className="text-xs text-gray-600">{t('summary.notepadChangedHint')}</p>
            </div>
            <button type="button" className="text-xs underline" onClick={props.onRegenerateWithContext}>
              {t('summary.regenerate')}
            </button>
            <button type="button" aria-label={t('common.close')} onClick={props.onDismissNotepadChange}>
              ×
            </button>
          </div>
        ) : null}
        {props.lecture ? <LectureView lecture={props.lecture} /> : null}
        {summary.kind === 'legacy' ? (
          <LegacyView summary={summary} />
        ) : (
          <NotesEditor
            ref={props.editorRef}
            testId="summary-editor"
            contentKey={`${props.meetingId}-${props.generatedAt ?? ''}-${props.revision ?? 0}-${summary.kind}`}
            blocks={summary.kind === 'blocks' ? summary.summary_json : null}
            markdown={summary.markdown}
            onSave={async (content) => {
              try {
                await props.saveSummary(content);
              } catch (e) {
                window.alert(t('summary.failedSaveChanges'));
                throw e;
              }
            }}
          />
        )}
        {status === 'error' && props.error ? <p className="mt-2 text-xs text-red-600">{props.error}</p> : null}
      </div>
    );
  if (summary) return null;
  if (props.isRecording)
    return (
      <div className="py-10 text-center">
        <h3 className="font-semibold">{t('summary.velmListening')}</h3>
        <p className="text-sm text-gray-600">{t('summary.velmListeningHint')}</p>
      </div>
    );
  return (
    <div data-testid="notes-empty" className="py-10 text-center">
      <h3 className="font-semibold">{t('summary.nothingYet')}</h3>
      <p className="text-sm text-gray-600">{t('summary.nothingYetHint')}</p>
      <button
        type="button"
        disabled={!props.canGenerate}
        title={props.canGenerate ? undefined : t('summary.selectModelFirst')}
        className="mt-4 rounded bg-gray-900 px-3 py-1.5 text-sm text-white disabled:opacity-40"
        onClick={props.onGenerate}
      >
        {t('summary.generateNotes')}
      </button>
    </div>
  );
}

function UndoBar({
  meetingId,
  onUndone,
  saveSummary,
}: {
  meetingId: string;
  onUndone: () => Promise<void>;
  saveSummary: (content: EditorContent) => Promise<void>;
}) {
  const { t } = useTranslation();
  useWatchVersion();
  const deadline = summaryWatch.getUndoDeadline(meetingId);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (deadline === null) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [deadline]);
  const left = deadline === null ? 0 : Math.ceil((deadline - now) / 1000);
  useEffect(() => {
    if (deadline !== null && left <= 0) summaryWatch.setUndoDeadline(meetingId, null);
  }, [deadline, left, meetingId]);
  if (deadline === null || left <= 0) return null;
  const undo = async () => {
    try {
      const previous = await getPreviousSummaryRevision(meetingId);
      summaryWatch.setUndoDeadline(meetingId, null);
      if (!previous.available) return;
      let content = previous.content;
      if (typeof content === 'string') content = JSON.parse(content);
      const restored = content && typeof content === 'object' ? readSummaryObject(content as Record<string, unknown>) : null;
      if (restored && restored.kind !== 'legacy')
        await saveSummary({
          markdown: restored.markdown,
          summary_json: (restored.kind === 'blocks' ? restored.summary_json : undefined) as EditorContent['summary_json'],
        });
      await onUndone();
      toast.success(t('summary.notesRestored'), { description: t('summary.revertedToPrevious') });
    } catch {
      toast.error(t('summary.failedUndo'));
    }
  };
  return (
    <div data-testid="undo-bar" className="mb-2 flex items-center gap-2 rounded border border-blue-200 bg-blue-50 p-2 text-sm">
      <div className="flex-1">
        <p className="font-medium">{t('summary.notesUpdated')}</p>
        <p className="text-xs text-gray-600">{t('summary.undoCountdown', { count: left })}</p>
      </div>
      <button type="button" className="rounded bg-gray-900 px-2 py-1 text-xs text-white" onClick={() => void undo()}>
        {t('summary.undo')}
      </button>
    </div>
  );
}

function ContextDialog(props: {
  text: string;
  onChange: (text: string) => void;
  running: boolean;
  onClose: () => void;
  onApply: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div role="dialog" aria-modal="true" aria-label={t('summary.contextTitle')} className="fixed inset-0 z-40 flex items-center justify-center bg-black/30">
      <div className="w-[28rem] rounded bg-white p-4 shadow-lg">
        <h3 className="font-semibold">{t('summary.contextTitle')}</h3>
        <p className="text-sm text-gray-600">{t('summary.contextDescription')}</p>
        <textarea
          className="mt-2 h-32 w-full rounded border border-gray-300 p-2 text-sm"
          value={props.text}
          placeholder={t('summary.contextPlaceholder')}
          onChange={(e) => props.onChange(e.target.value)}
        />
        <p className="mt-1 text-xs font-semibold text-amber-700">{t('summary.contextWarning')}</p>
        <div className="mt-3 flex justify-end gap-2">
          <button type="button" className="px-3 py-1 text-sm" onClick={props.onClose}>
            {t('common.cancel')}
          </button>
          <button type="button" className="rounded bg-gray-900 px-3 py-1 text-sm text-white" disabled={props.running} onClick={props.onApply}>
            {props.running ? t('summary.regenerating') : t('summary.apply')}
          </button>
        </div>
      </div>
    </div>
  );
}

function LegacyView({ summary }: { summary: Extract<SummaryData, { kind: 'legacy' }> }) {
  return (
    <div data-testid="legacy-notes" className="space-y-4">
      {summary.sections.map((section) => (
        <section key={section.key}>
          <h3 className="font-semibold">{section.title}</h3>
          <ul className="list-disc pl-5 text-sm">
            {section.blocks.map((block, i) => (
              <li key={i}>{block.content}</li>
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);
const records = (value: unknown): Record<string, unknown>[] =>
  Array.isArray(value) ? value.filter((v): v is Record<string, unknown> => typeof v === 'object' && v !== null) : [];

function LectureView({ lecture }: { lecture: Record<string, unknown> }) {
  const { t } = useTranslation();
  const str = (v: unknown) => (typeof v === 'string' ? v : '');
  const sections: [string, React.ReactNode[]][] = [
    ['lectureSummary.keyConcepts', records(lecture.key_concepts).map((c) => `${str(c.term)}: ${str(c.explanation)}`)],
    ['lectureSummary.definitions', records(lecture.definitions).map((d) => `${str(d.term)}: ${str(d.definition)}`)],
    ['lectureSummary.examples', texts(lecture.examples_given)],
    ['lectureSummary.homework', records(lecture.homework_assignments).map((h) => [str(h.description), str(h.due_date_hint)].filter(Boolean).join(' — '))],
    ['lectureSummary.readings', records(lecture.readings_assigned).map((r) => `${str(r.citation)}${r.optional ? ` (${t('lectureSummary.optional')})` : ''}`)],
    ['lectureSummary.examTopics', texts(lecture.exam_topics_mentioned)],
    ['lectureSummary.questions', texts(lecture.questions_to_review)],
  ];
  return (
    <div data-testid="lecture-summary" className="mb-4 space-y-3">
      <h3 className="text-lg font-semibold">{str(lecture.title) || t('lectureSummary.untitled')}</h3>
      {str(lecture.topic) ? <p className="text-sm text-gray-600">{str(lecture.topic)}</p> : null}
      {sections
        .filter(([, items]) => items.length > 0)
        .map(([key, items]) => (
          <section key={key}>
            <h4 className="font-medium">{t(key)}</h4>
            {key === 'lectureSummary.questions' ? (
              <ol className="list-decimal pl-5 text-sm">{items.map((item, i) => <li key={i}>{item}</li>)}</ol>
            ) : (
              <ul className="list-disc pl-5 text-sm">{items.map((item, i) => <li key={i}>{item}</li>)}</ul>
            )}
          </section>
        ))}
    </div>
  );
}
