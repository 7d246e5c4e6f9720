// The meeting's transcript: speaker labels (renamed per meeting), time labels,
// confidence marks, filler taken out for display, passages found on request,
// and a copy of the whole transcript.
import { Copy } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { speakerLabel, type SpeakerNames } from '../../lib/bridge/speakers';
import { writeClipboardText } from '../../lib/framework/app';
import {
  confidenceLevel,
  confidencePercent,
  displayText,
  findPassage,
  segmentText,
  speakerColour,
  timeLabel,
  transcriptMarkdown,
  type ConfidenceLevel,
  type Segment,
  type SpeakerColour,
} from './transcriptFormat';

const CONFIDENCE_KEY = 'showConfidenceIndicator';
const HIGHLIGHT_MS = 10000;

const COLOUR_CLASSES: Record<SpeakerColour, { text: string; border: string }> = {
  blue: { text: 'text-blue-700', border: 'border-blue-400' },
  emerald: { text: 'text-emerald-700', border: 'border-emerald-400' },
  violet: { text: 'text-violet-700', border: 'border-violet-400' },
  amber: { text: 'text-amber-700', border: 'border-amber-400' },
  rose: { text: 'text-rose-700', border: 'border-rose-400' },
  teal: { text: 'text-teal-700', border: 'border-teal-400' },
};

const CONFIDENCE_CLASSES: Record<ConfidenceLevel, string> = {
  high: 'bg-green-500',
  good: 'bg-yellow-400',
  medium: 'bg-orange-500',
  low: 'bg-red-500',
};

export interface FindRequest {
  text: string;
  context?: string;
}

interface Props {
  meeting: { id: string; title: string; createdAt: string };
  segments: Segment[];
  speakerNames: SpeakerNames;
  onRename: (label: string, name: string | null) => Promise<void>;
  isRecording: boolean;
  isPaused: boolean;
  findRequest: FindRequest | null;
}

function useConfidenceShown(): boolean {
  const [shown, setShown] = useState(() => window.localStorage.getItem(CONFIDENCE_KEY) !== 'false');
  useEffect(() => {
    const changed = (event: Event) => setShown(Boolean((event as CustomEvent<boolean>).detail));
    window.addEventListener('confidenceIndicatorChanged', changed);
    return () => window.removeEventListener('confidenceIndicatorChanged', changed);
  }, []);
  return shown;
}

export function TranscriptView({ meeting, segments, speakerNames, onRename, isRecording, isPaused, findRequest }: Props) {
  const { t, i18n } = useTranslation();
  const confidenceShown = useConfidenceShown();
  const [highlighted, setHighlighted] = useState<Set<string>>(new Set());
  const [renaming, setRenaming] = useState<string | null>(null);
  const rows = useRef(new Map<string, HTMLElement>());

  const shown = useMemo(
    () =>
      segments
        .map((segment) => {
          const raw = segmentText(segment);
          const text = raw.trim() === '' ? t('transcript.silence') : displayText(raw);
          return { segment, text };
        })
        .filter((row) => row.text !== ''),
    [segments, t],
  );

  useEffect(() => {
    if (!findRequest) return;
    const ids = findPassage(segments, findRequest.text, findRequest.context);
    if (ids.length === 0) return;
    rows.current.get(ids[0])?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' });
    setHighlighted(new Set(ids));
    const clear = setTimeout(() => setHighlighted(new Set()), HIGHLIGHT_MS);
    return () => clearTimeout(clear);
  }, [findRequest, segments]);

  const copy = async () => {
    const text = transcriptMarkdown(meeting, segments, speakerNames, t, i18n.language);
    try {
      await writeClipboardText(text);
      toast.success(t('transcript.copied'));
    } catch {
      toast.error(t('transcript.copyFailed'));
    }
  };

  return (
    <section data-testid="transcript-view" className="flex h-full min-h-0 flex-col">
      <header className="flex items-center justify-between border-b border-gray-200 px-4 py-2">
        <h2 className="text-sm font-semibold text-gray-700">{t('transcript.title')}</h2>
        <button
          type="button"
          onClick={copy}
          disabled={segments.length === 0}
          title={segments.length === 0 ? t('transcript.noTranscript') : t('transcript.copy')}
          aria-label={t('transcript.copy')}
          className="rounded p-1 text-gray-600 hover:bg-gray-100 disabled:opacity-40"
        >
          <Copy size={16} />
        </button>
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto px-4 py-3">
        {shown.length === 0 ? (
          <EmptyTranscript isRecording={isRecording} isPaused={isPaused} />
        ) : (
          <ol className="space-y-2">
            {shown.map(({ segment, text }, index) => {
              const previous = index > 0 ? shown[index - 1].segment.speakerId : undefined;
              const label = segment.speakerId;
              const colours = COLOUR_CLASSES[label ? speakerColour(label) : 'blue'];
              return (
                <li
                  key={segment.id || index}
                  ref={(el) => {
                    if (el && segment.id) rows.current.set(segment.id, el);
                  }}
                  data-segment-id={segment.id}
                  data-highlighted={highlighted.has(segment.id) || undefined}
                  className={highlighted.has(segment.id) ? 'rounded bg-yellow-100' : undefined}
                >
                  {label && label !== previous ? (
                    <button
                      type="button"
                      className={`text-xs font-semibold ${colours.text} hover:underline`}
                      onClick={() => setRenaming(label)}
                    >
                      {speakerLabel(label, speakerNames, t)} ✎
                    </button>
                  ) : null}
                  {renaming === label && label && label !== previous ? (
                    <RenameForm
                      current={speakerNames[label] ?? ''}
                      onDone={() => setRenaming(null)}
                      onSave={(name) => onRename(label, name)}
                    />
                  ) : null}
                  <div className="flex items-start gap-2">
                    <span
                      className="shrink-0 font-mono text-xs text-gray-500"
                      title={segment.duration !== undefined ? `${segment.duration.toFixed(1)}s` : undefined}
                    >
                      {timeLabel(segment)}
                    </span>
                    {confidenceShown && segment.confidence !== undefined ? (
                      <ConfidenceMark value={segment.confidence} />
                    ) : null}
                    <p className={`border-l-2 pl-2 text-sm text-gray-800 ${colours.border}`}>{text}</p>
                  </div>
                </li>
              );
            })}
          </ol>
        )}
      </div>
    </section>
  );
}

function ConfidenceMark({ value }: { value: number }) {
  const { t } = useTranslation();
  const level = confidenceLevel(value);
  const percent = confidencePercent(value);
  const label = t(`transcript.confidence.${level}`);
  return (
    <span
      role="img"
      data-confidence={level}
      aria-label={t('transcript.confidenceLabel', { percent })}
      title={t('transcript.confidenceTooltip', { percent, label })}
      className={`mt-1.5 inline-block h-2 w-2 shrink-0 rounded-full ${CONFIDENCE_CLASSES[level]}`}
    />
  );
}

function RenameForm({
  current,
  onSave,
  onDone,
}: {
  current: string;
  onSave: (name: string | null) => Promise<void>;
  onDone: () => void;
}) {
  const { t } = useTranslation();
  const [value, setValue] = useState(current);
  const submit = async () => {
    const name = value.trim();
    onDone();
    if (!name && !current) return;
    await onSave(name || null);
  };
  return (
    <form
      aria-label={t('speakers.renameTitle')}
      className="my-1 flex items-center gap-2"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <input
        autoFocus
        maxLength={80}
        value={value}
        placeholder={t('speakers.namePlaceholder')}
        onChange={(event) => setValue(event.target.value)}
        className="rounded border border-gray-300 px-2 py-0.5 text-sm"
      />
      {current ? (
        <button
          type="button"
          className="text-xs text-gray-600"
          onClick={() => {
            onDone();
            void onSave(null);
          }}
        >
          {t('speakers.clearName')}
        </button>
      ) : null}
      <button type="submit" className="rounded bg-gray-900 px-2 py-0.5 text-xs text-white">
        {t('common.save')}
      </button>
    </form>
  );
}

function EmptyTranscript({ isRecording, isPaused }: { isRecording: boolean; isPaused: boolean }) {
  const { t } = useTranslation();
  const [typed, setTyped] = useState('');
  const prompt = t('transcript.readyPrompt');
  useEffect(() => {
    if (isRecording) return;
    let count = 0;
    let tick: ReturnType<typeof setInterval> | undefined;
    const begin = setTimeout(() => {
      tick = setInterval(() => {
        count += 1;
        setTyped(prompt.slice(0, count));
        if (count >= prompt.length && tick) clearInterval(tick);
      }, 60);
    }, 500);
    return () => {
      clearTimeout(begin);
      if (tick) clearInterval(tick);
    };
  }, [isRecording, prompt]);
  if (isRecording)
    return (
      <div className="py-10 text-center text-sm text-gray-600">
        <p className="font-medium">{isPaused ? t('transcript.paused') : t('transcript.listening')}</p>
        <p>{isPaused ? t('transcript.pausedHint') : t('transcript.listeningHint')}</p>
      </div>
    );
  return (
    <div className="py-10 text-center text-sm text-gray-600">
      <p className="font-medium" aria-label={prompt}>
        {typed}
        <span className="animate-pulse">|</span>
      </p>
      <p>{t('transcript.pressRecord')}</p>
    </div>
  );
}
