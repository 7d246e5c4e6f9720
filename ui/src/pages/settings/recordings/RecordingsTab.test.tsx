import { fireEvent, screen, waitFor } from '@testing-library/react';
import { Toaster } from 'sonner';
import { describe, expect, it, vi } from 'vitest';
import { renderInEnglish } from '../../../test/withI18n';
import { installSettingsCore, testAccount } from '../settingsTestCore';
import { RecordingsTab } from './RecordingsTab';

const account = testAccount();

function setup(setPreferences: (args: Record<string, unknown>) => unknown = () => null) {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const fake = installSettingsCore({
    get_recording_preferences: () => ({ save_folder: '/music/Velmaris-Recordings', auto_save: true, file_format: 'mp4' }),
    set_recording_preferences: setPreferences,
    get_auto_pause_settings: () => ({ enabled: true, timeout_minutes: 0, paused_timeout_minutes: 0 }),
    set_auto_pause_settings: () => null,
    get_audio_devices: () => [
      { name: 'Desk Mic', device_type: 'Input' },
      { name: 'Speakers', device_type: 'Output' },
    ],
  });
  renderInEnglish(
    <>
      <Toaster />
      <RecordingsTab account={account} />
    </>,
  );
  return fake;
}

describe('recordings tab', () => {
  it('switching saving off shows the notice instead of the location', async () => {
    setup();
    expect((await screen.findByText('/music/Velmaris-Recordings')).textContent).toBe('/music/Velmaris-Recordings');
    expect(screen.getByText(/MP4 files/)).toBeTruthy();
    fireEvent.click(screen.getByRole('switch', { name: 'Save Audio Recordings' }));
    expect(await screen.findByText(/Audio recording is disabled/)).toBeTruthy();
    expect(screen.queryByText('/music/Velmaris-Recordings')).toBeNull();
  });

  it('stored automatic-stop values of zero load as 3 and 30; 40 raises both', async () => {
    const { core } = setup();
    const inactivity = (await screen.findByLabelText(/Inactivity timeout/)) as HTMLInputElement;
    await waitFor(() => expect(inactivity.value).toBe('3'));
    expect((screen.getByLabelText(/Stop after paused for/) as HTMLInputElement).value).toBe('30');
    fireEvent.change(inactivity, { target: { value: '2' } });
    fireEvent.blur(inactivity);
    expect(core.callsOf('set_auto_pause_settings')).toEqual([]);
    fireEvent.change(inactivity, { target: { value: '40' } });
    fireEvent.blur(inactivity);
    await waitFor(() => expect(core.callsOf('set_auto_pause_settings')).toHaveLength(1));
    expect(core.callsOf('set_auto_pause_settings')[0].args.settings).toMatchObject({ timeout_minutes: 40, paused_timeout_minutes: 40 });
  });

  it.each([
    ['stored', () => null, 'Device preferences saved', 'Microphone: Desk Mic, System Audio: Default'],
    ['refused', () => { throw new Error('disk is read-only'); }, 'Failed to save device preferences', 'disk is read-only'],
  ])('a device choice the core %s', async (_name, store, title, detail) => {
    const { core } = setup(store);
    fireEvent.change(await screen.findByLabelText('Microphone'), { target: { value: 'Desk Mic' } });
    expect(await screen.findByText(title)).toBeTruthy();
    expect(screen.getByText(detail)).toBeTruthy();
    expect(core.callsOf('set_recording_preferences')[0].args.preferences).toMatchObject({ preferred_mic_device: 'Desk Mic', preferred_system_device: null });
  });
});
