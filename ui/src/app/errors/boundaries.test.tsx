import { fireEvent, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { renderInEnglish } from '../../test/withI18n';
import { CrashReportBoundary, RouteErrorBoundary } from './boundaries';

let failuresLeft = 0;
function Flaky({ error = new Error('Meeting could not be read') }: { error?: unknown }) {
  if (failuresLeft > 0) {
    failuresLeft -= 1;
    throw error;
  }
  return <p>page content</p>;
}

describe('error boundaries', () => {
  beforeEach(() => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  it('replaces a failed page inside the content area and renders it again on "Try Again"', () => {
    failuresLeft = 2; // the view layer renders twice before giving up
    renderInEnglish(
      <div>
        <nav>sidebar</nav>
        <RouteErrorBoundary>
          <Flaky />
        </RouteErrorBoundary>
      </div>,
    );
    expect(screen.getByText('Something went wrong')).toBeTruthy();
    expect(screen.getByText('Meeting could not be read')).toBeTruthy();
    expect(screen.getByText('sidebar')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    expect(screen.getByText('page content')).toBeTruthy();
  });

  it('shows the fallback message a route gives, and logs the component stack', () => {
    failuresLeft = 2;
    renderInEnglish(
      <RouteErrorBoundary fallbackMessage="Settings could not be shown">
        <Flaky />
      </RouteErrorBoundary>,
    );
    expect(screen.getByText('Settings could not be shown')).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith(
      '[RouteErrorBoundary] Page failed:',
      expect.any(Error),
      expect.stringContaining('Flaky'),
    );
  });

  it('shows the full-window fallback for an error escaping the shell, with a default text', () => {
    failuresLeft = 2;
    renderInEnglish(
      <CrashReportBoundary>
        <Flaky error={new Error('')} />
      </CrashReportBoundary>,
    );
    expect(screen.getByRole('alert')).toBeTruthy();
    expect(screen.getByText('An unexpected error occurred')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    expect(screen.getByText('page content')).toBeTruthy();
  });
});
