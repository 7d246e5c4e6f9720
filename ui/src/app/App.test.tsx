import { act, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { LOCAL_KEYS } from '../lib/storage/localKeys';
import { renderApp } from '../test/renderApp';
import { windowKindOf } from './windowKind';

describe('the main window application', () => {
  it('passes the start-up check to the dashboard and removes the in-progress marker', async () => {
    window.localStorage.setItem(LOCAL_KEYS.startupCheckInProgress, 'true');
    const { container } = renderApp('/');
    expect(await screen.findByRole('heading', { name: 'Dashboard' })).toBeTruthy();
    expect(container.querySelector('[data-startup-screen]')).toBeNull();
    expect(window.localStorage.getItem(LOCAL_KEYS.startupCheckInProgress)).toBeNull();
    expect(document.documentElement.getAttribute('data-page-hidden')).toBe('false');
  });

  it('renders no page for an unknown path, but keeps the layout', () => {
    const { container } = renderApp('/nowhere');
    expect(container.querySelector('[data-content-frame]')).not.toBeNull();
    expect(container.querySelector('[data-page]')).toBeNull();
  });

  it('loads a lazy page for its path', async () => {
    renderApp('/action-items?filter=overdue');
    expect(await screen.findByRole('heading', { name: 'Action Items' }, { timeout: 5000 })).toBeTruthy();
  });

  it('shows the toast of a deep link that the core sends', async () => {
    const { core } = renderApp('/');
    await screen.findByRole('heading', { name: 'Dashboard' });
    act(() => core.emit('deep-link', 'velmaris://email-confirmed'));
    expect(await screen.findByText('Email confirmed successfully! You can now sign in.')).toBeTruthy();
  });
});

describe('window kind', () => {
  it.each([
    ['?window=dictation-pill', 'dictation-pill'],
    ['?window=dictation-widget', 'dictation-widget'],
    ['?window=settings', 'main'],
    ['', 'main'],
  ])('reads %o as %s', (search, kind) => {
    expect(windowKindOf(search)).toBe(kind);
  });
});
