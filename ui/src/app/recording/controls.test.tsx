import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter, useLocation } from 'react-router';
import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeCore } from '../../lib/bridge/transports/fake';
import { getLastRecordingError } from '../../lib/storage/localKeys';
import { installFakeCore } from '../../test/fakeCore';
import { installRecordingCore } from '../../test/recordingCore';
import { englishI18n } from '../../test/i18n';
import { AudioDeviceSelector } from '../devices/AudioDeviceSelector';
import { deviceCategory, isBluetoothName } from '../devices/deviceCategory';
import { MeetingDetectionBridge } from './MeetingDetectionBridge';
import { RecordingBridge } from './RecordingBridge';
import { RecordingIndicator } from './RecordingIndicator';
import { RecordingNotice, shouldShowRecordingNotice } from './RecordingNotice';
import { RecordingStateProvider } from './RecordingStateProvider';
import { TranscriptionErrorListener } from './TranscriptionErrorListener';

vi.mock('sonner', () => ({
  toast: Object.assign(vi.fn(), {
    error: vi.fn(),
    success: vi.fn(),
    warning: vi.fn(),
    info: vi.fn(),
    dismiss: vi.fn(),
    custom: vi.fn(),
  }),
}));

const coreWith = (start: (args: Record<string, unknown>) => unknown) => installRecordingCore(start);

let where = '';
function Where() {
  const location = useLocation();
  where = location.pathname + location.search;
  return null;
}

function renderWith(ui: ReactNode, path = '/') {
  return render(
    <I18nextProvider i18n={englishI18n()}>
      <MemoryRouter initialEntries={[path]}>
        <RecordingStateProvider>
          {ui}
          <Where />
        </RecordingStateProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

beforeEach(() => vi.clearAllMocks());
afterEach(() => vi.useRealTimers());

describe('starting from the interface', () => {
  it('navigates to the new meeting on recording-started and shows the notice', async () => {
    const core = coreWith(() => ({ meeting_id: 'm1', meeting_title: 'T' }));
    renderWith(<RecordingBridge />);
    await act(async () => window.handleRecordingStart!());
    expect(core.callsOf('start_recording_with_devices_and_meeting')[0].args).toMatchObject({ micDeviceName: null, systemDeviceName: null });
    expect(String(core.callsOf('start_recording_with_devices_and_meeting')[0].args.meetingName)).toMatch(/^Meeting \d\d_\d\d_\d\d_\d\d_\d\d_\d\d$/);
    expect(toast.custom).toHaveBeenCalledTimes(1);
    act(() => core.emit('recording-started', { meeting_id: 'm1', meeting_title: 'T' }));
    expect(where).toBe('/meeting-details?id=m1');
  });

  it('shows the mapped message on failure, stores it, and does not follow a later tray recording', async () => {
    const core = coreWith(() => {
      throw new Error('No default microphone');
    });
    renderWith(<RecordingBridge />);
    await act(async () => window.handleRecordingStart!());
    expect(toast.error).toHaveBeenCalledWith('No microphone available', expect.objectContaining({ duration: 12000 }));
    expect(getLastRecordingError()).toMatchObject({ message: 'No default microphone' });
    act(() => core.emit('recording-started', { meeting_id: 'tray', meeting_title: 'Tray' }));
    expect(where).toBe('/');
  });

  it('shows the generic message with the support line for an unknown failure', async () => {
    coreWith(() => {
      throw new Error('disk on fire');
    });
    renderWith(<RecordingBridge />);
    await act(async () => window.handleRecordingStart!());
    expect(toast.error).toHaveBeenCalledWith('Could not start recording', {
      description: 'disk on fire\n\nIf this keeps happening, send this message to support.',
      duration: 12000,
    });
  });

  it('removes its entry points when it goes away', () => {
    coreWith(() => ({}));
    const view = renderWith(<RecordingBridge />);
    expect(window.handleRecordingStart).toBeTypeOf('function');
    view.unmount();
    expect(window.handleRecordingStart).toBeUndefined();
  });
});

describe('warnings', () => {
  it('shows one warning for a burst of ten, and the next after 30 s', async () => {
    vi.useFakeTimers();
    const core = coreWith(() => ({}));
    renderWith(<TranscriptionErrorListener />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    act(() => {
      for (let i = 0; i < 10; i++) core.emit('recording-warning', { error: `warning ${i}`, recoverable: true });
    });
    expect(toast.warning).toHaveBeenCalledTimes(1);
    expect(toast.warning).toHaveBeenCalledWith('warning 0', { id: 'recording-warning', duration: 6000 });
    await act(() => vi.advanceTimersByTimeAsync(30000));
    act(() => core.emit('recording-warning', {}));
    expect(toast.warning).toHaveBeenLastCalledWith('Audio issue detected — recording continues', expect.anything());
  });
});

describe('recording indicator', () => {
  async function recordingAt(path: string) {
    const core = coreWith(() => ({ meeting_id: 'm1', meeting_title: 'T' }));
    renderWith(<RecordingIndicator />, path);
    core.handle('get_recording_state_extended', () => ({ is_recording: true, is_paused: false, is_active: true, meeting_id: 'm1', active_duration: 75 }));
    act(() => core.emit('recording-started', { meeting_id: 'm1', meeting_title: 'T' }));
    return core;
  }

  it('shows elsewhere with the active time, and hides on the meeting page of the recording', async () => {
    await recordingAt('/');
    await waitFor(() => expect(document.querySelector('[data-recording-indicator]')?.getAttribute('data-visible')).toBe('true'));
    await waitFor(() => expect(screen.getByText('1:15')).toBeTruthy());
    fireEvent.click(screen.getByText('Recording'));
    await waitFor(() => expect(document.querySelector('[data-recording-indicator]')?.getAttribute('data-visible')).toBe('false'));
  });

  it('reads Paused while paused', async () => {
    const core = await recordingAt('/settings');
    act(() => core.emit('recording-paused', { meeting_id: 'm1' }));
    expect(screen.getByText('Paused')).toBeTruthy();
  });
});

describe('meeting detection prompt', () => {
  it('prompts once, names the app, and is quiet for an hour after "Not now"', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const core = coreWith(() => ({ meeting_id: 'm1', meeting_title: 'T' }));
    renderWith(<MeetingDetectionBridge />);
    await act(async () => core.emit('meeting-detected', { kind: 'zoom', apps: [{ name: 'zoom.us' }] }));
    await waitFor(() => expect(toast).toHaveBeenCalledTimes(1));
    const [title, options] = vi.mocked(toast).mock.calls[0] as unknown as [string, { description: string; cancel: { onClick: () => void }; action: { onClick: () => void } }];
    expect(title).toBe('Meeting detected');
    expect(options.description).toBe('Zoom is using your microphone. Record this meeting?');
    await act(async () => core.emit('meeting-detected', { kind: 'zoom' }));
    expect(toast).toHaveBeenCalledTimes(1);
    options.cancel.onClick();
    await act(async () => core.emit('meeting-audio-ended', null));
    expect(toast.dismiss).toHaveBeenCalledWith('meeting-detected');
    await act(async () => core.emit('meeting-detected', { kind: 'teams' }));
    expect(toast).toHaveBeenCalledTimes(1);
    vi.setSystemTime(Date.now() + 3600001);
    await act(async () => core.emit('meeting-detected', { kind: 'unknown', apps: [] }));
    await waitFor(() => expect(toast).toHaveBeenCalledTimes(2));
    const generic = vi.mocked(toast).mock.calls[1][1] as unknown as { description: string; action: { onClick: () => void } };
    expect(generic.description).toBe('An app is using your microphone. Record this meeting?');
    await act(async () => generic.action.onClick());
    await waitFor(() => expect(core.callsOf('start_recording_with_devices_and_meeting')).toHaveLength(1));
    expect(String(core.callsOf('start_recording_with_devices_and_meeting')[0].args.meetingName)).toMatch(/^Meeting — /);
  });
});

describe('audio device selector', () => {
  it.each([
    ['AirPods Pro', 'airpods', true],
    ['WH-1000XM4', 'bluetooth', true],
    ['BT Speaker', 'bluetooth', true],
    ['Built-in Audio', 'wired', false],
    ['default', 'default', false],
  ])('%s is %s', (name, category, bluetooth) => {
    expect(deviceCategory(name)).toBe(category);
    expect(isBluetoothName(name)).toBe(bluetooth);
  });

  function renderSelector(core: FakeCore, disabled = false) {
    const onChange = vi.fn();
    render(
      <I18nextProvider i18n={englishI18n()}>
        <AudioDeviceSelector selection={{ micDevice: 'USB Mic', systemDevice: null }} onChange={onChange} disabled={disabled} />
      </I18nextProvider>,
    );
    void core;
    return onChange;
  }

  it('lists inputs and outputs, and hands back null for the default', async () => {
    const core = installFakeCore().handle('get_audio_devices', () => [
      { name: 'USB Mic', device_type: 'Input' },
      { name: 'Speakers', device_type: 'Output' },
    ]);
    const onChange = renderSelector(core);
    const mic = (await screen.findByLabelText('Microphone')) as HTMLSelectElement;
    expect(mic.value).toBe('USB Mic');
    fireEvent.change(mic, { target: { value: 'default' } });
    expect(onChange).toHaveBeenCalledWith({ micDevice: null, systemDevice: null });
    fireEvent.change(screen.getByLabelText('System Audio'), { target: { value: 'Speakers' } });
    expect(onChange).toHaveBeenLastCalledWith({ micDevice: 'USB Mic', systemDevice: 'Speakers' });
  });

  it('shows both notes for an empty answer, the error line for a failure, and locks while recording', async () => {
    const core = installFakeCore().handle('get_audio_devices', () => []);
    renderSelector(core, true);
    expect(await screen.findByText('No microphone devices found')).toBeTruthy();
    expect(screen.getByText('No system audio devices found')).toBeTruthy();
    expect((screen.getByLabelText('Microphone') as HTMLSelectElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Refresh devices' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('reports a failed device list', async () => {
    const core = installFakeCore().handle('get_audio_devices', () => {
      throw new Error('no server');
    });
    renderSelector(core);
    expect(await screen.findByText('Failed to load audio devices. Please check your system audio settings.')).toBeTruthy();
  });
});

describe('recording notice', () => {
  it('once acknowledged with "Don\'t show this again", later starts show none', async () => {
    const stored = new Map<string, unknown>();
    installFakeCore()
      .handle('plugin:store|load', () => 7)
      .handle('plugin:store|get', ({ key }) => ({ exists: stored.has(key as string), value: stored.get(key as string) ?? null }))
      .handle('plugin:store|set', ({ key, value }) => void stored.set(key as string, value))
      .handle('plugin:store|save', () => null);
    expect(await shouldShowRecordingNotice()).toBe(true);
    const onClose = vi.fn();
    render(
      <I18nextProvider i18n={englishI18n()}>
        <RecordingNotice onClose={onClose} />
      </I18nextProvider>,
    );
    fireEvent.click(screen.getByLabelText("Don't show this again"));
    fireEvent.click(screen.getByRole('button', { name: "I've Notified Participants" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(stored.get('show_recording_notification')).toBe(false);
    expect(await shouldShowRecordingNotice()).toBe(false);
  });
});
