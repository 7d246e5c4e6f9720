import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { renderInEnglish } from '../../../test/withI18n';
import { installSettingsCore, testAccount } from '../settingsTestCore';
import { TemplatesTab } from './TemplatesTab';

const account = (isDeveloper: boolean) => testAccount({ isDeveloper });

const bodies: Record<string, { name: string; description: string; sections: object[] }> = {
  standard: { name: 'Standard', description: 'Built in', sections: [{ id: 'a', title: 'Summary', instruction: 'Sum up', format: 'prose' }] },
  mine: { name: 'Mine', description: 'Custom one', sections: [{ id: 'b', title: 'Notes', instruction: 'Note it', format: 'list' }] },
};

function setup(isDeveloper = false) {
  const fake = installSettingsCore({
    template_list_all: () => [
      { id: 'standard', name: 'Standard', description: 'Built in', isBuiltin: true, isFavorite: false },
      { id: 'mine', name: 'Mine', description: 'Custom one', isBuiltin: false, isFavorite: false },
    ],
    template_get: ({ templateId }) => bodies[String(templateId)],
    template_create: () => 'new-id',
  });
  renderInEnglish(<TemplatesTab account={account(isDeveloper)} />);
  return fake;
}

const rowOf = async (id: string) => {
  await screen.findByText('Standard');
  return document.querySelector<HTMLElement>(`[data-template-row="${id}"]`)!;
};

describe('templates tab', () => {
  it.each([
    [false, false],
    [true, true],
  ])('built-in rows: no Delete; Edit only for developers (developer %s)', async (developer, edit) => {
    setup(developer);
    const builtin = await rowOf('standard');
    expect(within(builtin).queryByRole('button', { name: 'Delete' })).toBeNull();
    expect(within(builtin).queryByRole('button', { name: 'Edit' }) !== null).toBe(edit);
    const custom = await rowOf('mine');
    expect(within(custom).getByRole('button', { name: 'Delete' })).toBeTruthy();
  });

  it('a new template with a blank instruction cannot be saved', async () => {
    const { core } = setup();
    fireEvent.click(await screen.findByRole('button', { name: 'New Template' }));
    const manager = await screen.findByRole('dialog', { name: 'Template Manager' });
    fireEvent.change(within(manager).getByLabelText('Template name'), { target: { value: 'Retro' } });
    fireEvent.change(within(manager).getByLabelText('When to use this template...'), { target: { value: 'Sprint retros' } });
    fireEvent.click(within(manager).getByRole('button', { name: 'Add First Section' }));
    fireEvent.change(within(manager).getByLabelText('Section title'), { target: { value: 'Went well' } });
    const save = within(manager).getByRole('button', { name: 'Save Template' });
    expect((save as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(within(manager).getByLabelText('Instructions for Velm AI...'), { target: { value: 'List the wins' } });
    expect((save as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(save);
    await waitFor(() => expect(core.callsOf('template_create')).toHaveLength(1));
    expect(core.callsOf('template_create')[0].args.template).toMatchObject({
      name: 'Retro',
      sections: [{ title: 'Went well', instruction: 'List the wins', format: 'auto' }],
    });
  });

  it('choosing another template after editing asks first; discarding opens it', async () => {
    setup();
    fireEvent.click(within(await rowOf('mine')).getByRole('button', { name: 'Edit' }));
    const manager = await screen.findByRole('dialog', { name: 'Template Manager' });
    const name = within(manager).getByLabelText('Template name') as HTMLInputElement;
    await waitFor(() => expect(name.value).toBe('Mine'));
    fireEvent.change(name, { target: { value: 'Mine, edited' } });
    fireEvent.click(manager.querySelector('[data-template-entry="standard"]')!);
    const guard = await screen.findByRole('alertdialog', { name: 'Unsaved Changes' });
    expect(within(guard).getByText('You have unsaved changes. Are you sure you want to continue without saving?')).toBeTruthy();
    fireEvent.click(within(guard).getByRole('button', { name: 'Discard Changes' }));
    await waitFor(() => expect(name.value).toBe('Standard'));
  });
});
