import { act, render, waitFor } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installRecordingCore } from '../../test/recordingCore';
import { englishI18n } from '../../test/i18n';
import type { SchoolModeState } from '../../pages/school-mode/SchoolModeContext';
import type { Occurrence, SchoolClass } from '../../pages/school-mode/schedule';
import { RecordingStateProvider } from './RecordingStateProvider';
import { SchoolRecordingBridge } from './SchoolRecordingBridge';

let school: Partial<SchoolModeState>;
vi.mock('../../pages/school-mode/SchoolModeContext', () => ({
  CLASS_STARTING_EVENT: 'velmaris:school-class-starting',
  useSchoolMode: () => school,
}));

const physics = { id: 'c1', name: 'Physics', folderId: 'f-physics' } as SchoolClass;
const occurrence = { classId: 'c1', className: 'Physics', date: '2026-12-16' } as Occurrence;

function coreRecording(running: boolean) {
  return installRecordingCore(() => ({ meeting_id: 'm1', meeting_title: 'Physics — 2026-12-16' }), running)
    .handle('get_transcript_history', () => [])
    .handle('api_move_meeting_to_folder', () => null);
}

function mount() {
  render(
    <I18nextProvider i18n={englishI18n()}>
      <MemoryRouter>
        <RecordingStateProvider>
          <SchoolRecordingBridge />
        </RecordingStateProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

const classStarts = () => act(async () => void window.dispatchEvent(new CustomEvent('velmaris:school-class-starting', { detail: occurrence })));

beforeEach(() => {
  school = { enabled: true, classes: [physics], currentOccurrence: null };
});

describe('lecture recordings', () => {
  it('a class that begins starts a recording named after it', async () => {
    const core = coreRecording(false);
    mount();
    await classStarts();
    await waitFor(() => expect(core.callsOf('start_recording_with_devices_and_meeting')).toHaveLength(1));
    expect(core.callsOf('start_recording_with_devices_and_meeting')[0].args.meetingName).toBe('Physics — 2026-12-16');
  });

  it.each([
    ['a recording already runs', true, true],
    ['school mode is off', false, false],
  ])('nothing starts when %s', async (_case, running, enabled) => {
    school.enabled = enabled;
    const core = coreRecording(running);
    mount();
    await classStarts();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(core.callsOf('start_recording_with_devices_and_meeting')).toHaveLength(0);
  });

  it('a recording made during a class is filed in its folder and the sidebar told', async () => {
    school.currentOccurrence = occurrence;
    const core = coreRecording(false);
    const told = vi.fn();
    window.addEventListener('velmaris:folder-meetings-changed', told);
    mount();
    await act(async () => core.emit('recording-started', { meeting_id: 'm7', meeting_title: 'By hand' }));
    await waitFor(() => expect(core.callsOf('api_move_meeting_to_folder')).toHaveLength(1));
    expect(core.callsOf('api_move_meeting_to_folder')[0].args).toEqual({ meetingId: 'm7', folderId: 'f-physics' });
    await waitFor(() => expect(told).toHaveBeenCalledTimes(1));
    expect((told.mock.calls[0][0] as CustomEvent).detail).toEqual({ folderId: 'f-physics' });
    window.removeEventListener('velmaris:folder-meetings-changed', told);
  });

  it('outside a class, or for a class not in the list, nothing is moved', async () => {
    const core = coreRecording(false);
    mount();
    await act(async () => core.emit('recording-started', { meeting_id: 'm8' }));
    school.currentOccurrence = { ...occurrence, classId: 'gone' };
    await act(async () => core.emit('recording-started', { meeting_id: 'm9' }));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(core.callsOf('api_move_meeting_to_folder')).toHaveLength(0);
  });
});
