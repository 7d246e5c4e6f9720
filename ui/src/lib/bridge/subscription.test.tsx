import { render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import { listenerCount } from './index';
import { useBridgeEvent } from './subscription';

function Listener({ onEvent }: { onEvent: (payload: unknown) => void }) {
  useBridgeEvent('recording-started', ({ payload }) => onEvent(payload), '[Test]');
  return null;
}

describe('useBridgeEvent', () => {
  it('ends a subscription whose set-up finishes after unmount, and its handler never runs', async () => {
    const core = installFakeCore();
    const handler = vi.fn();
    const { unmount } = render(<Listener onEvent={handler} />);
    // Unmounted before `listen` resolved; an event arriving in between is not handled.
    unmount();
    core.emit('recording-started', { meeting_id: 'm-1' });
    await Promise.resolve();
    await Promise.resolve();
    expect(listenerCount('recording-started')).toBe(0);
    core.emit('recording-started', { meeting_id: 'm-2' });
    expect(handler).not.toHaveBeenCalled();
  });

  it('delivers while mounted and unsubscribes on unmount', async () => {
    const core = installFakeCore();
    const handler = vi.fn();
    const { unmount } = render(<Listener onEvent={handler} />);
    await Promise.resolve();
    core.emit('recording-started', { meeting_id: 'm-1' });
    expect(handler).toHaveBeenCalledWith({ meeting_id: 'm-1' });
    unmount();
    await Promise.resolve();
    expect(listenerCount('recording-started')).toBe(0);
  });
});

describe('a subscription that cannot be set up', () => {
  it('is logged with the component prefix and the component keeps working', async () => {
    vi.resetModules(); // a page without any bridge installed
    const fresh = await import('./subscription');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    function Orphan() {
      fresh.useBridgeEvent('deep-link', () => {}, '[Orphan]');
      return <p>still here</p>;
    }
    const { getByText } = render(<Orphan />);
    await vi.waitFor(() =>
      expect(warn).toHaveBeenCalledWith('[Orphan] Failed to listen to deep-link:', 'The native bridge is not available'),
    );
    expect(getByText('still here')).toBeTruthy();
  });
});
