import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { Toaster } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import { renderInEnglish } from '../../test/withI18n';
import { ActionItemsProvider } from './ActionItemsContext';
import ActionItemsPage from './ActionItemsPage';
import { clock } from './controls';
import { fakeApi } from './fakeApi';
import type { ActionItem } from './model';
import { ReviewSheet } from './ReviewSheet';
import { item } from './testItems';

// Wednesday 2025-03-05, 14:30 local time.
const NOW = new Date(2025, 2, 5, 14, 30);
const daysAgo = (days: number) => new Date(NOW.getTime() - days * 86_400_000).toISOString();

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname + location.search}</output>;
}

function show(items: ActionItem[], path = '/action-items', setup?: (fake: ReturnType<typeof fakeApi>) => void) {
  const core = installFakeCore();
  const fake = fakeApi(items);
  setup?.(fake);
  const view = renderInEnglish(
    <MemoryRouter initialEntries={[path]}>
      <ActionItemsProvider api={fake.api}>
        <Routes>
          <Route path="/action-items" element={<ActionItemsPage />} />
        </Routes>
        <ReviewSheet />
        <Where />
      </ActionItemsProvider>
      <Toaster />
    </MemoryRouter>,
  );
  return { core, fake, ...view };
}

const rowIds = () => [...document.querySelectorAll('[role="table"] [data-action-item]')].map((row) => row.getAttribute('data-action-item'));

const found = (selector: string) =>
  waitFor(() => {
    const element = document.querySelector<HTMLElement>(selector);
    if (!element) throw new Error(`${selector} not shown`);
    return element;
  });

beforeEach(() => {
  vi.spyOn(clock, 'now').mockReturnValue(NOW);
});
afterEach(() => vi.restoreAllMocks());

describe('the action-items page', () => {
  const items = [
    item('today', { text: 'Send the deck', dueDate: '2025-03-05', createdAt: daysAgo(3) }),
    item('soon', { text: 'Book the room', dueDate: '2025-03-08', createdAt: daysAgo(2) }),
    item('later', { text: 'Plan the offsite', dueDate: '2025-03-20', createdAt: daysAgo(1) }),
    item('done', { text: 'Write notes', isCompleted: true, dueDate: '2025-03-05', createdAt: daysAgo(4) }),
  ];

  it('opens with filter=due-soon on open items due within three days and drops the query', async () => {
    show(items, '/action-items?filter=due-soon');
    await waitFor(() => expect(rowIds()).toEqual(['soon', 'today']));
    expect(screen.getByTestId('where').textContent).toBe('/action-items');
    expect(screen.getByText('3 open · 1 completed')).toBeTruthy();
  });

  it('opens with filter=completed on the completed items with the due filter at All', async () => {
    show(items, '/action-items?filter=completed');
    await waitFor(() => expect(rowIds()).toEqual(['done']));
    expect(document.querySelector('[data-menu="due"]')!.textContent).toBe('Due date');
    fireEvent.click(screen.getByRole('button', { name: 'Clear filters' }));
    expect(rowIds()).toEqual(['later', 'soon', 'today']);
  });

  it('adds a trimmed item on Enter and completes it by its box', async () => {
    const { fake } = show(items);
    const field = await screen.findByPlaceholderText('Add an action item...');
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(fake.api.add).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: '  Call the venue ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(screen.getByText('Call the venue')).toBeTruthy());
    expect(fake.api.add).toHaveBeenCalledWith('Call the venue', null);
    expect((field as HTMLInputElement).value).toBe('');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Complete: Call the venue' }));
    await waitFor(() => expect(screen.queryByText('Call the venue')).toBeNull());
    expect(screen.getByText('3 open · 2 completed')).toBeTruthy();
  });

  it('ignores a second press while the first call of a control runs', async () => {
    const { fake } = show(items);
    let finish = () => {};
    fake.api.setPriority.mockImplementationOnce(() => new Promise<void>((resolve) => (finish = resolve)));
    const row = await found('[data-action-item="later"]');
    const high = within(row).getByRole('button', { name: 'Set high priority' });
    fireEvent.click(high);
    fireEvent.click(high);
    expect(fake.api.setPriority).toHaveBeenCalledTimes(1);
    await act(async () => finish());
  });

  it('resets a high item to medium when its high button is pressed', async () => {
    const { fake } = show([item('h', { priority: 'high' })]);
    const row = await found('[data-action-item="h"]');
    fireEvent.click(within(row).getByRole('button', { name: 'Reset to medium' }));
    await waitFor(() => expect(fake.api.setPriority).toHaveBeenCalledWith('h', 'medium'));
  });

  it('says all clear without items', async () => {
    show([]);
    expect(await screen.findByText('All clear')).toBeTruthy();
    expect(document.querySelector('[data-toolbar]')).toBeNull();
  });
});

describe('the action-item state', () => {
  it('stores a triage briefing mode back as the game plan', async () => {
    const { fake } = show([], '/action-items', (f) => f.api.getBriefingMode.mockResolvedValue('triage'));
    await waitFor(() => expect(fake.api.setBriefingMode).toHaveBeenCalledWith('game_plan'));
  });

  it.each([
    [{ overdue: 0, due_today: 2 }, 'Action items: 2 due today'],
    [{ overdue: 1, due_today: 3 }, 'Action items: 1 overdue and 3 due today'],
  ])('turns the due reminder %o into a toast', async (payload, text) => {
    const { core } = show([]);
    await screen.findByText('All clear');
    act(() => core.emit('action-items-due-reminder', payload));
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it('opens the review sheet on an extraction and keeps the selected items with their priorities on the device', async () => {
    const { core, fake } = show([]);
    core.handle('action_items_accept_reviewed', () => null).handle('action_items_set_priority', () => null);
    await screen.findByText('All clear');
    act(() =>
      core.emit('action-items-extracted', {
        meetingId: 'm1',
        count: 2,
        items: [
          { id: 'x1', text: 'Draft the budget', priority: 'low' },
          { id: 'x2', text: 'Ask legal' },
        ],
      }),
    );
    const sheet = await found('[data-review-sheet]');
    expect(within(sheet).getByText('Velm found 2 action items')).toBeTruthy();
    fireEvent.click(within(sheet).getByRole('checkbox', { name: 'Ask legal' }));
    fireEvent.click(within(sheet).getByRole('button', { name: 'Low priority' }));
    fireEvent.click(within(sheet).getByRole('button', { name: 'Keep 1 Item' }));
    await waitFor(() => expect(document.querySelector('[data-review-sheet]')).toBeNull());
    expect(await screen.findByText('1 action item saved')).toBeTruthy();
    // The core found them, so they are kept where it stored them; the cloud is not asked.
    expect(core.callsOf('action_items_accept_reviewed').map((c) => c.args)).toEqual([
      { meetingId: 'm1', itemsToKeep: ['x1'], reviewItemIds: ['x1', 'x2'] },
    ]);
    expect(core.callsOf('action_items_set_priority').map((c) => c.args)).toEqual([{ itemId: 'x1', priority: 'medium' }]);
    expect(fake.api.acceptReviewed).not.toHaveBeenCalled();
    expect(fake.api.setPriority).not.toHaveBeenCalled();
  });

  it('keeps the sheet open with an error toast when saving fails', async () => {
    const { core } = show([]);
    core.handle('action_items_accept_reviewed', () => {
      throw new Error('disk full');
    });
    await screen.findByText('All clear');
    act(() => core.emit('action-items-extracted', { meetingId: 'm1', count: 1, items: [{ id: 'x1', text: 'Draft' }] }));
    fireEvent.click(await screen.findByRole('button', { name: 'Keep 1 Item' }));
    expect(await screen.findByText('Failed to save action items')).toBeTruthy();
    expect(document.querySelector('[data-review-sheet]')).not.toBeNull();
  });
});
