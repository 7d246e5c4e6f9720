// One meeting: header with title editing, folder and delete; the transcript
// on one side and the notes panel on the other; the ask drawer. Loads the
// meeting and its notes together, follows the core's events for it, and
// saves pending edits before the user leaves.
import { MessageCircle, MoreHorizontal } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useSearchParams } from 'react-router';
import { toast } from 'sonner';
import { errorText, logFailure } from '../../lib/bridge';
import { parseSpeakerNames, type SpeakerNames } from '../../lib/bridge/speakers';
import { subscribe } from '../../lib/bridge/subscription';
import {
  deleteMeeting,
  getMeeting,
  getSummary,
  actionItemsForMeeting,
  openMeetingFolder,
  saveMeetingSummary,
  saveMeetingTitle,
  setSpeakerNames,
  type MeetingDetails,
} from '../../lib/commands/meeting';
import { MeetingRecordingPanel } from '../../app/recording/MeetingRecordingPanel';
import { useOptionalRecordingState } from '../../app/recording/RecordingStateProvider';
import { AskPanel } from './AskPanel';
import { MeetingActionItems } from './MeetingActionItems';
import { MeetingAudio } from './MeetingAudio';
import type { EditorContent } from './NotesEditor';
import { NotesPanel, type NotesPanelHandle, type NotesTab } from './NotesPanel';
import { configureSummaryWatch } from './sharedWatch';
import { readSummaryStatus, summaryToStore, type LoadedSummary } from './summaryData';
import { CONTEXT_PREFIX, lastNotesFailure, runningNotesRequest } from './summaryRequest';
import { meetingDuration, transcriptEnd, type Segment } from './transcriptFormat';
import { TranscriptView, type FindRequest } from './TranscriptView';

const AUTO_GENERATE_WINDOW_MS = 300000;
// While the recording of a meeting is stopped and saved its audio file is not there yet.
const savingStatuses = new Set(['recording', 'paused', 'processing']);

const toSegment = (raw: MeetingDetails['transcripts'][number]): Segment => ({
  id: raw.id,
  text: raw.text ?? '',
  timestamp: raw.timestamp ?? '',
  audioStartTime: raw.audio_start_time ?? undefined,
  audioEndTime: raw.audio_end_time ?? undefined,
  duration: raw.duration ?? undefined,
  confidence: raw.confidence ?? undefined,
  speakerId: raw.speaker_id ?? undefined,
  cleanedText: raw.cleaned_text ?? undefined,
});

export default function MeetingDetailsPage() {
  const { t } = useTranslation();
  const [params, setParams] = useSearchParams();
  const navigate = useNavigate();
  const id = params.get('id');
  const usable = id && id !== 'intro-call' ? id : null;
  const recording = useOptionalRecordingState();
  useEffect(() => configureSummaryWatch({ t: (key) => t(key), navigate: (path) => void navigate(path) }), [t, navigate]);

  if (!usable)
    return (
      <section data-page="meeting-details" className="flex flex-col items-center gap-4 px-8 pt-24">
        <h1 className="text-xl font-semibold">{t('meeting.noneSelected')}</h1>
        <button type="button" className="rounded bg-gray-900 px-3 py-1.5 text-sm text-white" onClick={() => void navigate('/')}>
          {t('meeting.goBack')}
        </button>
      </section>
    );
  // While this meeting records it may not be stored yet: the page shows the
  // recording's controls and live transcript until the recording is saved.
  if (recording?.isRecording && recording.activeRecordingMeetingId === usable)
    return (
      <section data-page="meeting-details" className="px-8 pt-6">
        <MeetingRecordingPanel meetingId={usable} />
      </section>
    );
  return <MeetingView key={usable} meetingId={usable} params={params} setParams={setParams} />;
}

function MeetingView({
  meetingId,
  params,
  setParams,
}: {
  meetingId: string;
  params: URLSearchParams;
  setParams: ReturnType<typeof useSearchParams>[1];
}) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const recordingStatus = useOptionalRecordingState()?.meetingStatusById[meetingId];
  const [meeting, setMeeting] = useState<MeetingDetails | null>(null);
  const [loaded, setLoaded] = useState<LoadedSummary>({ summary: null, lecture: null });
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const [title, setTitle] = useState('');
  const [editingTitle, setEditingTitle] = useState(false);
  const titleDirty = useRef(false);
  const [autoGenerate, setAutoGenerate] = useState(false);
  const autoChecked = useRef(false);
  const [contextText, setContextTextState] = useState(() => window.localStorage.getItem(CONTEXT_PREFIX + meetingId) ?? '');
  const [findRequest, setFindRequest] = useState<FindRequest | null>(null);
  const [askOpen, setAskOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [openCount, setOpenCount] = useState(0);
  const [sheetOpen, setSheetOpen] = useState(false);
  const notesPanel = useRef<NotesPanelHandle>(null);

  const reloadMeeting = useCallback(async () => {
    const next = await getMeeting(meetingId);
    setMeeting(next);
    if (!titleDirty.current) setTitle(next.title || t('meeting.newCall'));
    return next;
  }, [meetingId, t]);

  const reloadSummary = useCallback(async () => {
    try {
      const status = await getSummary(meetingId);
      if (status.autoSummaryState === 'requested' && !status.data) setLoaded({ summary: null, lecture: null });
      else setLoaded(readSummaryStatus(status));
    } catch (e) {
      logFailure('[MeetingDetails]', 'Failed to load summary', e);
      setLoaded({ summary: null, lecture: null });
    }
  }, [meetingId]);

  const reloadCount = useCallback(async () => {
    try {
      const items = await actionItemsForMeeting(meetingId);
      setOpenCount(items.filter((i) => !i.is_completed).length);
    } catch (e) {
      logFailure('[MeetingDetails]', 'Failed to count action items', e);
    }
  }, [meetingId]);

  useEffect(() => {
    let alive = true;
    Promise.allSettled([reloadMeeting(), reloadSummary()]).then(([m]) => {
      if (!alive) return;
      if (m.status === 'rejected') setFailed(true);
      setLoading(false);
    });
    void reloadCount();
    return () => {
      alive = false;
    };
  }, [reloadMeeting, reloadSummary, reloadCount]);

  // The core's events for this meeting.
  useEffect(() => {
    const mine = (payload: { meeting_id?: string } | undefined) => payload?.meeting_id === meetingId;
    const offs = [
      subscribe<{ meeting_id?: string }>('meeting-transcripts-saved', ({ payload }) => {
        if (mine(payload)) void reloadMeeting();
      }),
      subscribe<{ meeting_id?: string }>('meeting-title-updated', ({ payload }) => {
        if (mine(payload)) void reloadMeeting();
      }),
      subscribe<{ meeting_id?: string }>('summary-generation-complete', ({ payload }) => {
        if (!mine(payload)) return;
        void reloadMeeting();
        void reloadSummary();
      }),
    ];
    return () => offs.forEach((off) => off());
  }, [meetingId, reloadMeeting, reloadSummary]);

  // A route's scrollToSource is handed to the transcript once and removed from the address.
  // The search parameters are decoded already: decoding again would break on a "%" in the text.
  useEffect(() => {
    const source = params.get('scrollToSource');
    if (!source) return;
    setFindRequest({ text: source });
    const next = new URLSearchParams(params);
    next.delete('scrollToSource');
    setParams(next, { replace: true });
    const clear = setTimeout(() => setFindRequest(null), 1000);
    return () => clearTimeout(clear);
  }, [params, setParams]);

  const segments = useMemo(() => (meeting?.transcripts ?? []).map(toSegment), [meeting]);
  const speakerNames: SpeakerNames = useMemo(() => parseSpeakerNames(meeting?.speaker_names ?? null), [meeting]);

  // A new meeting without notes gets them generated once. A recording being
  // saved is handed to the summary by the recording state after its save:
  // the page then follows that request, and one that failed stays failed.
  useEffect(() => {
    if (!meeting || loading || loaded.summary || segments.length === 0 || autoChecked.current) return;
    const joining = runningNotesRequest(meetingId) !== null;
    if (!joining && (savingStatuses.has(recordingStatus ?? '') || lastNotesFailure(meetingId) !== null)) return;
    const age = Date.now() - new Date(meeting.created_at).getTime();
    if (joining || age < AUTO_GENERATE_WINDOW_MS) {
      autoChecked.current = true;
      setAutoGenerate(true);
    }
  }, [meeting, meetingId, loading, loaded.summary, segments.length, recordingStatus]);

  const saveTitle = useCallback(async () => {
    if (!titleDirty.current) return true;
    try {
      await saveMeetingTitle(meetingId, title);
      titleDirty.current = false;
      return true;
    } catch (e) {
      logFailure('[MeetingDetails]', 'Failed to save title', e);
      return false;
    }
  }, [meetingId, title]);

  const saveSummary = useCallback(
    async (content: EditorContent) => {
      const generatedAt = loaded.summary && loaded.summary.kind !== 'legacy' ? loaded.summary.generated_at : undefined;
      const stored = { markdown: content.markdown, summary_json: content.summary_json, ...(generatedAt ? { generated_at: generatedAt } : {}) };
      try {
        await saveMeetingSummary(meetingId, stored);
      } catch (e) {
        throw new Error(`Failed to save meeting summary: ${errorText(e)}`);
      }
    },
    [loaded.summary, meetingId],
  );

  // Pending edits are saved before the page goes away or the window hides.
  const flushAll = useRef<() => Promise<void>>(async () => {});
  flushAll.current = async () => {
    await saveTitle();
    await notesPanel.current?.flush();
  };
  useEffect(() => {
    const off = subscribe('velmaris://window-will-hide', () => {
      notesPanel.current?.flush().catch((e) => logFailure('[MeetingDetails]', 'Flush before hiding failed', e));
    });
    return () => {
      off();
      void flushAll.current();
    };
  }, []);

  const setContextText = (text: string) => {
    setContextTextState(text);
    if (text) window.localStorage.setItem(CONTEXT_PREFIX + meetingId, text);
    else window.localStorage.removeItem(CONTEXT_PREFIX + meetingId);
  };

  const rename = async (label: string, name: string | null) => {
    const before = meeting?.speaker_names ?? null;
    setMeeting((m) => (m ? { ...m, speaker_names: { ...(m.speaker_names ?? {}), ...(name ? { [label]: name } : {}) } } : m));
    try {
      const names = await setSpeakerNames(meetingId, { [label]: name });
      setMeeting((m) => (m ? { ...m, speaker_names: names } : m));
    } catch {
      setMeeting((m) => (m ? { ...m, speaker_names: before } : m));
      toast.error(t('speakers.renameFailed'));
      return;
    }
    if (loaded.summary)
      toast.success(t('speakers.renamed'), {
        description: t('speakers.regenerateHint'),
        duration: 8000,
        action: { label: t('summary.regenerate'), onClick: () => notesPanel.current?.regenerate() },
      });
    else toast.success(t('speakers.renamed'));
  };

  const remove = async () => {
    setMenuOpen(false);
    try {
      await deleteMeeting(meetingId);
      toast.success(t('meeting.deleted'));
      void navigate('/');
    } catch {
      toast.error(t('meeting.failedDelete'));
    }
  };

  const openFolder = async () => {
    setMenuOpen(false);
    try {
      await openMeetingFolder(meetingId);
    } catch (e) {
      toast.error(errorText(e) || t('meeting.failedOpenFolder'));
    }
  };

  if (loading)
    return (
      <section data-page="meeting-details" className="flex justify-center pt-24" aria-busy="true">
        <span className="h-8 w-8 animate-spin rounded-full border-2 border-gray-300 border-t-gray-900" />
      </section>
    );
  if (failed || !meeting)
    return (
      <section data-page="meeting-details" className="flex flex-col items-center gap-4 px-8 pt-24">
        <h1 className="text-xl font-semibold">{t('meeting.failedLoad')}</h1>
        <button type="button" className="rounded bg-gray-900 px-3 py-1.5 text-sm text-white" onClick={() => void navigate('/')}>
          {t('meeting.goBack')}
        </button>
      </section>
    );

  const created = new Date(meeting.created_at);
  const createdText = Number.isNaN(created.getTime())
    ? meeting.created_at
    : `${created.toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' })} · ${created.toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit' })}`;
  const cloud = meeting.transcription_mode !== 'local';
  const initialTab = (params.get('tab') === 'action-items' ? 'actions' : null) as NotesTab | null;
  const meetingInfo = { id: meeting.id, title, createdAt: meeting.created_at };

  return (
    <section data-page="meeting-details" className="flex h-full min-h-0 flex-col">
      <header className="border-b border-gray-200 px-6 py-3">
        <div className="flex items-center gap-2">
          {editingTitle ? (
            <textarea
              autoFocus
              rows={1}
              aria-label={t('meeting.titleLabel')}
              value={title}
              onChange={(e) => {
                titleDirty.current = true;
                setTitle(e.target.value);
              }}
              onKeyDown={(e) => {
                if ((e.key === 'Enter' && !e.shiftKey) || e.key === 'Escape') {
                  e.preventDefault();
                  e.currentTarget.blur();
                }
              }}
              onBlur={() => {
                setEditingTitle(false);
                void saveTitle();
              }}
              className="flex-1 resize-none rounded border border-gray-300 px-2 text-xl font-semibold"
            />
          ) : (
            <h1 className="flex-1 text-xl font-semibold">
              <button type="button" className="text-left" onClick={() => setEditingTitle(true)}>
                {title}
              </button>
            </h1>
          )}
          <div className="relative">
            <button type="button" aria-label={t('meeting.menu')} aria-haspopup="menu" onClick={() => setMenuOpen((o) => !o)} className="rounded p-1 hover:bg-gray-100">
              <MoreHorizontal size={18} />
            </button>
            {menuOpen ? (
              <ul role="menu" className="absolute right-0 z-30 mt-1 w-48 rounded border border-gray-200 bg-white py-1 shadow">
                <li>
                  <button role="menuitem" type="button" className="w-full px-3 py-1.5 text-left text-sm hover:bg-gray-100" onClick={() => { setMenuOpen(false); setEditingTitle(true); }}>
                    {t('meeting.rename')}
                  </button>
                </li>
                <li>
                  <button role="menuitem" type="button" className="w-full px-3 py-1.5 text-left text-sm hover:bg-gray-100" onClick={() => void openFolder()}>
                    {t('meeting.openFolder')}
                  </button>
                </li>
                <li>
                  <button role="menuitem" type="button" className="w-full px-3 py-1.5 text-left text-sm text-red-600 hover:bg-gray-100" onClick={() => void remove()}>
                    {t('meeting.delete')}
                  </button>
                </li>
              </ul>
            ) : null}
          </div>
        </div>
        <p data-testid="meeting-info" className="mt-1 flex flex-wrap items-center gap-2 text-xs text-gray-500">
          <span>{createdText}</span>
          <span>·</span>
          <span data-testid="meeting-duration">{meetingDuration(transcriptEnd(segments))}</span>
          <span>·</span>
          <span title={cloud ? t('meeting.cloudTooltip') : t('meeting.localTooltip')} className="rounded bg-gray-100 px-1">
            {cloud ? t('meeting.cloud') : t('meeting.local')}
          </span>
          <span>·</span>
          {openCount > 0 ? (
            <button type="button" className="underline" onClick={() => setSheetOpen(true)}>
              {t('meeting.actionItemCount', { count: openCount })}
            </button>
          ) : (
            <span>{t('meeting.noActionItems')}</span>
          )}
        </p>
        {meeting.folder_path ? (
          <MeetingAudio folder={meeting.folder_path} awaitSave={savingStatuses.has(recordingStatus ?? '')} />
        ) : null}
      </header>
      <div className="grid min-h-0 flex-1 grid-cols-2">
        <div className="min-h-0 border-r border-gray-200">
          <TranscriptView
            meeting={meetingInfo}
            segments={segments}
            speakerNames={speakerNames}
            onRename={rename}
            isRecording={false}
            isPaused={false}
            findRequest={findRequest}
          />
        </div>
        <div className="relative min-h-0">
          <NotesPanel
            ref={notesPanel}
            meeting={meetingInfo}
            segments={segments}
            speakerNames={speakerNames}
            summary={loaded.summary}
            lecture={loaded.lecture}
            generatedAt={loaded.generatedAt}
            revision={loaded.revision}
            reloadSummary={reloadSummary}
            saveSummary={saveSummary}
            isRecording={false}
            initialTab={initialTab}
            contextText={contextText}
            setContextText={setContextText}
            autoGenerate={autoGenerate}
            onAutoGenerateStarted={() => setAutoGenerate(false)}
            openActionCount={openCount}
            onActionItemsChanged={() => void reloadCount()}
          />
          {loaded.summary ? (
            <button
              type="button"
              aria-label={t('chat.open')}
              onClick={() => setAskOpen(true)}
              className="absolute bottom-4 left-1/2 -translate-x-1/2 rounded-full bg-gray-900 p-3 text-white shadow-lg"
            >
              <MessageCircle size={20} />
            </button>
          ) : null}
          {askOpen ? (
            <AskPanel
              meetingId={meetingId}
              isPrivate={meeting.is_private}
              notesMarkdown={() => notesPanel.current?.summaryMarkdown() ?? ''}
              onClose={() => setAskOpen(false)}
              onFindSource={(text, context) => setFindRequest({ text, context })}
              onApplyNotes={async (markdown) => {
                await saveMeetingSummary(meetingId, summaryToStore({ kind: 'markdown', markdown, generated_at: new Date().toISOString() }, title));
                await reloadSummary();
              }}
            />
          ) : null}
        </div>
      </div>
      {sheetOpen ? (
        <aside role="dialog" aria-label={t('actionItems.title')} className="fixed inset-y-0 right-0 z-40 w-96 overflow-y-auto border-l border-gray-200 bg-white p-4 shadow-xl">
          <div className="mb-3 flex items-center justify-between">
            <h2 className="font-semibold">{t('actionItems.title')}</h2>
            <button type="button" aria-label={t('common.close')} onClick={() => setSheetOpen(false)}>
              ×
            </button>
          </div>
          <MeetingActionItems meeting={meetingInfo} onChanged={() => void reloadCount()} />
        </aside>
      ) : null}
    </section>
  );
}

