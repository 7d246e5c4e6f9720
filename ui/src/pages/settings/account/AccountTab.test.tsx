import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { renderInEnglish } from '../../../test/withI18n';
import { installSettingsCore, testAccount } from '../settingsTestCore';
import { AccountTab } from './AccountTab';
import { passwordProblem } from './passwordRules';

const account = (changePassword = vi.fn(async () => {})) =>
  testAccount({ user: { id: 'u1', email: 'me@example.com', confirmedAt: '2026-01-01' }, changePassword });

describe('password change', () => {
  it.each([
    ['', 'abcdefgh', 'required'],
    ['abcdefg', 'abcdefg', 'short'],
    ['abcdefgh', 'abcdefgi', 'mismatch'],
    ['abcdefgh', 'abcdefgh', null],
  ])('%j / %j -> %s', (password, confirmation, problem) => {
    expect(passwordProblem(password, confirmation)).toBe(problem);
  });

  it('refuses 7 characters before asking the sign-in service', async () => {
    installSettingsCore({ get_update_channel: () => 'stable', set_llm_engine: () => null, 'plugin:app|version': () => '1.5.19' });
    const change = vi.fn(async () => {});
    renderInEnglish(<AccountTab account={account(change)} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Change Password' }));
    fireEvent.change(screen.getByPlaceholderText('Enter new password'), { target: { value: 'seven77' } });
    fireEvent.change(screen.getByPlaceholderText('Confirm new password'), { target: { value: 'seven77' } });
    fireEvent.click(screen.getByRole('button', { name: 'Update Password' }));
    expect(await screen.findByText('Password must be at least 8 characters.')).toBeTruthy();
    expect(change).not.toHaveBeenCalled();
  });
});

describe('diagnostics dialog', () => {
  it('re-running the cloud section leaves the local results in place', async () => {
    let devices = [{ name: 'Desk Mic', device_type: 'Input' }];
    const { core } = installSettingsCore({
      get_update_channel: () => 'rc',
      set_llm_engine: () => null,
      'plugin:app|version': () => '1.5.19',
      get_audio_devices: () => devices,
      check_system_audio_permissions_command: () => true,
      get_recording_state: () => ({ is_recording: false, meeting_id: null }),
      repair_recording_blockers: () => ({ orphan_meetings: [], capture_active_before: false, is_recording_before: false, cleared_count: 0 }),
      get_language_preference: () => 'en',
      get_available_disk_space: () => 100 * 1024 ** 3,
      check_api_health: () => ({ ok: false, error: 'connection refused' }),
    });
    renderInEnglish(<AccountTab account={account()} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Run Diagnostics' }));
    const dialog = await screen.findByRole('dialog', { name: 'System Diagnostics' });
    await waitFor(() => expect(within(dialog).getByText('8/12 checks passed')).toBeTruthy());
    expect(within(dialog).getByText(/Check local services and cloud connectivity — v1\.5\.19/)).toBeTruthy();

    devices = [];
    const healthCalls = core.callsOf('check_api_health').length;
    const cloud = dialog.querySelector<HTMLElement>('[data-diagnostics-section="cloud"]')!;
    fireEvent.click(within(cloud).getByRole('button', { name: 'Run this section again' }));
    await waitFor(() => expect(core.callsOf('check_api_health').length).toBe(healthCalls + 3));
    await waitFor(() => expect(within(dialog).getByText('8/12 checks passed')).toBeTruthy());
    expect(dialog.querySelector('[data-check="microphone"]')!.getAttribute('data-status')).toBe('pass');
  });
});
