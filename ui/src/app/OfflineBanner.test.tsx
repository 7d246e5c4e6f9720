import { act, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderInEnglish } from '../test/withI18n';
import { OFFLINE_FADE_MS, OfflineBannerView } from './OfflineBanner';

describe('offline banner', () => {
  afterEach(() => vi.useRealTimers());

  it('renders nothing while online, fades in when offline and out over 300 ms', async () => {
    vi.useFakeTimers();
    const view = renderInEnglish(<OfflineBannerView offline={false} />);
    expect(screen.queryByText('Offline')).toBeNull();

    view.rerender(<OfflineBannerView offline />);
    await act(async () => vi.advanceTimersByTimeAsync(20));
    expect(screen.getByRole('status').style.opacity).toBe('1');

    view.rerender(<OfflineBannerView offline={false} />);
    expect(screen.getByRole('status').style.opacity).toBe('0');
    await act(async () => vi.advanceTimersByTimeAsync(OFFLINE_FADE_MS));
    expect(screen.queryByText('Offline')).toBeNull();
  });
});
