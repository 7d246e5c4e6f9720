// Lecture recordings while school mode is on: a class that begins starts a
// recording named after it, and any recording made during a class is filed
// in that class's folder. A running recording is never interrupted.
import { useEffect, useRef } from 'react';
import { logFailure } from '../../lib/bridge';
import { useBridgeEvent } from '../../lib/bridge/subscription';
import { isRecording } from '../../lib/commands/recording';
import { CLASS_STARTING_EVENT, useSchoolMode } from '../../pages/school-mode/SchoolModeContext';
import type { Occurrence } from '../../pages/school-mode/schedule';
import { getSidebarServices } from '../sidebar/services';
import { FOLDER_MEETINGS_CHANGED } from '../sidebar/SidebarProvider';
import { useRecordingState } from './RecordingStateProvider';

const LOG = '[SchoolRecordingBridge]';

export function SchoolRecordingBridge() {
  const school = useSchoolMode();
  const { startRecording } = useRecordingState();
  const latest = useRef({ school, startRecording });
  useEffect(() => {
    latest.current = { school, startRecording };
  });

  useEffect(() => {
    const onClassStarting = async (event: Event) => {
      const { school: state, startRecording: start } = latest.current;
      if (!state.enabled) return;
      const occurrence = (event as CustomEvent<Occurrence>).detail;
      if (!occurrence) return;
      try {
        if (await isRecording()) {
          console.info(LOG, 'A recording is running; the class start leaves it alone', occurrence.className);
          return;
        }
        const folderId = state.classes.find((c) => c.id === occurrence.classId)?.folderId ?? null;
        await start({ meetingName: `${occurrence.className} — ${occurrence.date}`, folderId });
      } catch (error) {
        logFailure(LOG, 'Failed to start the lecture recording', error);
      }
    };
    window.addEventListener(CLASS_STARTING_EVENT, onClassStarting);
    return () => window.removeEventListener(CLASS_STARTING_EVENT, onClassStarting);
  }, []);

  useBridgeEvent<{ meeting_id?: string } | null>(
    'recording-started',
    async ({ payload }) => {
      const state = latest.current.school;
      const meetingId = payload?.meeting_id;
      if (!state.enabled || !meetingId || !state.currentOccurrence) return;
      const occurrence = state.currentOccurrence;
      const schoolClass = state.classes.find((c) => c.id === occurrence.classId);
      if (!schoolClass) {
        console.warn(LOG, 'The current class is not in the class list', occurrence.classId);
        return;
      }
      const folderId = schoolClass.folderId;
      if (!folderId) return;
      try {
        await getSidebarServices().folders.moveMeeting(meetingId, folderId);
        window.dispatchEvent(new CustomEvent(FOLDER_MEETINGS_CHANGED, { detail: { folderId } }));
      } catch (error) {
        logFailure(LOG, 'Failed to file the recording in the class folder', error);
      }
    },
    LOG,
  );

  return null;
}
