// The transcript matches of one meeting, shown beside its sidebar row: each
// match's time and context with the query marked; a click opens the meeting
// at that passage.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { highlightParts } from './highlight';
import { previewPosition } from './previewPlacement';
import type { SearchHit } from './services';

interface MatchPreviewProps {
  /** The row the preview belongs to: it is placed beside it, and pointer presses on it are not "outside". */
  anchor: RefObject<HTMLElement | null>;
  hits: readonly SearchHit[];
  query: string;
  onOpenMatch: (hit: SearchHit) => void;
  onClose: () => void;
  onPointerEnter: () => void;
  onPointerLeave: () => void;
}

export function MatchPreview({ anchor, hits, query, onOpenMatch, onClose, onPointerEnter, onPointerLeave }: MatchPreviewProps) {
  const { t } = useTranslation();
  const panel = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);

  // Measured once laid out; until then it is drawn hidden so its size is known.
  useLayoutEffect(() => {
    const row = anchor.current?.getBoundingClientRect();
    const own = panel.current?.getBoundingClientRect();
    if (!row || !own) return;
    setPlace(
      previewPosition(
        { left: row.left, top: row.top, width: row.width, height: row.height },
        { width: own.width, height: own.height },
        { width: window.innerWidth, height: window.innerHeight },
      ),
    );
  }, [anchor, hits.length]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    const onPress = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (target && (panel.current?.contains(target) || anchor.current?.contains(target))) return;
      onClose();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('pointerdown', onPress);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('pointerdown', onPress);
    };
  }, [anchor, onClose]);

  const heading = t('sidebar.matchPreviewTitle', { count: hits.length });
  return createPortal(
    <div
      ref={panel}
      role="dialog"
      aria-label={heading}
      data-match-preview
      onMouseEnter={onPointerEnter}
      onMouseLeave={onPointerLeave}
      style={{ position: 'fixed', left: place?.left ?? 0, top: place?.top ?? 0, visibility: place ? 'visible' : 'hidden' }}
      className="z-50 flex max-h-[min(24rem,calc(100vh-16px))] w-80 flex-col rounded-lg border border-gray-200 bg-white text-sm shadow-lg dark:border-gray-700 dark:bg-gray-900"
    >
      <h3 className="border-b border-gray-100 px-3 py-2 text-xs font-semibold text-gray-600 dark:border-gray-800 dark:text-gray-300">{heading}</h3>
      <ul className="min-h-0 overflow-y-auto p-1">
        {hits.map((hit, index) => (
          <li key={`${index}-${hit.timestamp}`}>
            <button
              type="button"
              onClick={() => onOpenMatch(hit)}
              className="flex w-full gap-2 rounded px-2 py-1.5 text-left hover:bg-gray-100 dark:hover:bg-gray-800"
            >
              <span data-match-time className="shrink-0 font-mono text-xs text-gray-500">
                {hit.timestamp}
              </span>
              <span data-match-context className="min-w-0 text-gray-800 dark:text-gray-200">
                {highlightParts(hit.match_context, query).map((part, at) =>
                  part.match ? (
                    <mark key={at} className="rounded bg-yellow-200 px-0.5 text-gray-900 dark:bg-yellow-600/60 dark:text-white">
                      {part.text}
                    </mark>
                  ) : (
                    <span key={at}>{part.text}</span>
                  ),
                )}
              </span>
            </button>
          </li>
        ))}
      </ul>
    </div>,
    document.body,
  );
}
