import { screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { LOCAL_KEYS } from '../lib/storage/localKeys';
import { renderInEnglish } from '../test/withI18n';
import { StartupCheck, StartupScreen } from './StartupCheck';

describe('StartupCheck', () => {
  it('completes at once in the cloud edition, running the check once even when mounted strictly', () => {
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    renderInEnglish(
      <StrictMode>
        <StartupCheck>
          <p>application</p>
        </StartupCheck>
      </StrictMode>,
    );
    expect(screen.getByText('application')).toBeTruthy();
    expect(setItem.mock.calls.filter(([key]) => key === LOCAL_KEYS.startupCheckInProgress)).toHaveLength(1);
    expect(window.localStorage.getItem(LOCAL_KEYS.startupCheckInProgress)).toBeNull();
  });

  it('shows the start-up screen with its texts and progress', () => {
    renderInEnglish(<StartupScreen progress={40} statusKey="startup.checkingSystem" />);
    expect(screen.getByText('Your privacy-first note assistant')).toBeTruthy();
    expect(screen.getByText('Checking system...')).toBeTruthy();
    expect(screen.getByText('40%')).toBeTruthy();
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('40');
  });
});
