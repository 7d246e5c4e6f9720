import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { renderInEnglish } from '../../test/withI18n';
import { UpdateCover } from './UpdateChecker';
import { INITIAL_VIEW } from './updateFlow';

describe('the update cover', () => {
  const errorView = { ...INITIAL_VIEW, stage: 'error' as const, currentVersion: '1.0.0', targetVersion: '2.0.0', error: 'boom', log: ['09:00:00 a', '09:00:01 b'] };

  it('offers only Quit App for a critical failure', () => {
    const onQuit = vi.fn();
    renderInEnglish(<UpdateCover view={{ ...errorView, critical: true }} onContinue={() => {}} onRetry={() => {}} onQuit={onQuit} />);
    expect(screen.queryByRole('button', { name: 'Continue to App' })).toBeNull();
    expect(screen.getByText('Debug Log (2 entries)')).toBeTruthy();
    expect(screen.getByText('Current: v1.0.0 → Target: v2.0.0')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Quit App' }));
    expect(onQuit).toHaveBeenCalled();
  });

  it('lets the user retry or continue otherwise, and shows nothing when idle', () => {
    const onContinue = vi.fn();
    const { rerender } = renderInEnglish(<UpdateCover view={errorView} onContinue={onContinue} onRetry={() => {}} onQuit={() => {}} />);
    expect(screen.getByRole('button', { name: 'Retry Update' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Continue to App' }));
    expect(onContinue).toHaveBeenCalled();
    rerender(<UpdateCover view={{ ...errorView, stage: 'idle' }} onContinue={onContinue} onRetry={() => {}} onQuit={() => {}} />);
    expect(document.querySelector('[data-update-cover]')).toBeNull();
  });
});
