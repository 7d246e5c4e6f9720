// "Your Notes": the meetings as a virtualised list of 72-pixel rows, so that
// thousands of meetings render only the rows in view.
import { useVirtualizer } from '@tanstack/react-virtual';
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { MeetingRow, type RowActions } from './MeetingRow';
import type { MeetingEntry } from './services';

export const ROW_HEIGHT = 72;

export function NotesList({ meetings, actions }: { meetings: readonly MeetingEntry[]; actions: RowActions }) {
  const { t } = useTranslation();
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: meetings.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 6,
    // Before the first layout (and in layouts without size) a window-sized guess.
    initialRect: { width: 320, height: 600 },
  });
  if (meetings.length === 0)
    return <p className="px-3 py-4 text-sm text-gray-500">{t('sidebar.noMeetingsFound')}</p>;
  return (
    <div ref={scroller} data-notes-list className="min-h-0 flex-1 overflow-y-auto">
      <div style={{ height: virtualizer.getTotalSize(), position: 'relative' }}>
        {virtualizer.getVirtualItems().map((item) => (
          <div
            key={meetings[item.index].id}
            style={{ position: 'absolute', top: 0, left: 0, right: 0, height: ROW_HEIGHT, transform: `translateY(${item.start}px)` }}
          >
            <MeetingRow meeting={meetings[item.index]} actions={actions} />
          </div>
        ))}
      </div>
    </div>
  );
}
