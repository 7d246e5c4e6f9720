import { fireEvent, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { renderInEnglish } from '../../../test/withI18n';
import { installSettingsCore } from '../settingsTestCore';
import { SchoolTab } from './SchoolTab';

// The school-mode state holder's switch, kept for the test.
vi.mock('../settingsAccount', async (original) => ({
  ...(await original<typeof import('../settingsAccount')>()),
  useSchoolModeSwitch: () => useState(false),
}));

describe('school mode tab', () => {
  it('shows the three rows only while on and stores the levels as a list', async () => {
    const { core } = installSettingsCore({
      get_education_levels: () => 'university',
      set_education_levels: () => null,
      get_country: () => 'PT',
      set_country: () => null,
    });
    renderInEnglish(
      <MemoryRouter>
        <SchoolTab />
      </MemoryRouter>,
    );
    const toggle = await screen.findByRole('switch', { name: 'Toggle School Mode' });
    expect(screen.queryByText('Education level')).toBeNull();
    fireEvent.click(toggle);
    expect(screen.getByText('Manage classes & schedule')).toBeTruthy();
    expect(screen.getByText('Country')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'High school' }));
    await waitFor(() => expect(core.callsOf('set_education_levels').map((c) => c.args.levels)).toEqual(['university,high_school']));
    fireEvent.click(toggle);
    expect(screen.queryByText('Education level')).toBeNull();
    expect(screen.queryByText('Manage classes & schedule')).toBeNull();
  });
});
