import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import { renderInEnglish } from '../../test/withI18n';
import { AboutDialog } from './AboutDialog';
import { ABOUT_LINKS, COMMUNITY_CHANNELS } from './links';

const openDialog = () => renderInEnglish(<AboutDialog open onOpenChange={() => {}} />);

describe('About dialog', () => {
  afterEach(() => vi.useRealTimers());

  it('shows the reported version, and 0.4.4 until then', async () => {
    let report: (version: string) => void = () => {};
    installFakeCore().handle('plugin:app|version', () => new Promise((done) => (report = done)));
    openDialog();
    expect(screen.getByRole('dialog', { name: 'About Velmaris' })).toBeTruthy();
    expect(screen.getByText('v0.4.4 - Pre Release')).toBeTruthy();
    await act(async () => report('1.5.19'));
    expect(screen.getByText('v1.5.19 - Pre Release')).toBeTruthy();
  });

  it('keeps 0.4.4 when the version cannot be read', async () => {
    installFakeCore(); // no version facility: the call fails
    openDialog();
    await act(async () => {});
    expect(screen.getByText('v0.4.4 - Pre Release')).toBeTruthy();
  });

  it('types the first tagline one character every 60 ms', async () => {
    vi.useFakeTimers();
    installFakeCore();
    const { container } = openDialog();
    const tagline = () => container.ownerDocument.querySelector('[data-tagline]')!.textContent;
    await act(async () => vi.advanceTimersByTimeAsync(5 * 60));
    expect(tagline()).toBe('Never');
    await act(async () => vi.advanceTimersByTimeAsync(18 * 60));
    expect(tagline()).toBe('Never miss what matters');
  });

  it('opens links in the system browser and only logs a failure', async () => {
    const core = installFakeCore().handle('open_external_url', (args) => {
      if (args.url === ABOUT_LINKS.privacy) throw 'Failed to open URL: no browser';
      return null;
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    openDialog();
    fireEvent.click(screen.getByText('Terms & Conditions'));
    fireEvent.click(screen.getByText('Privacy Policy'));
    fireEvent.click(screen.getByText('Cookies Policy'));
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('Failed to open link:', 'Failed to open URL: no browser'));
    expect(core.callsOf('open_external_url').map((call) => call.args.url)).toEqual([ABOUT_LINKS.terms, ABOUT_LINKS.privacy]);
  });

  it('enlarges a QR code with its texts and closes it by a click outside its card', () => {
    const core = installFakeCore().handle('open_external_url', () => null);
    openDialog();
    const [discord] = COMMUNITY_CHANNELS;
    fireEvent.click(screen.getByRole('button', { name: 'Show the Discord QR code larger' }));
    expect(screen.getByText('Scan to join our Discord')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open in browser' }));
    expect(core.callsOf('open_external_url')[0].args).toEqual({ url: discord.url });

    fireEvent.click(screen.getByText('Scan to join our Discord'));
    expect(screen.queryByText('Scan to join our Discord')).not.toBeNull();
    const overlay = document.querySelector('[data-qr-overlay]')!;
    fireEvent.click(overlay);
    expect(screen.queryByText('Scan to join our Discord')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Show the Telegram QR code larger' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close QR code' }));
    expect(screen.queryByText('Scan to join our Telegram')).toBeNull();
  });
});
