import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../../test/fakeCore';
import { renderInEnglish } from '../../../test/withI18n';
import { ActionItemsProvider } from '../ActionItemsContext';
import { clock } from '../controls';
import { fakeApi } from '../fakeApi';
import type { ActionItem } from '../model';
import { item } from '../testItems';
import { DailyBriefingCard } from './DailyBriefingCard';

const NOW = new Date(2025, 2, 5, 14, 30);
const daysAgo = (days: number) => new Date(NOW.getTime() - days * 86_400_000).toISOString();

function show(items: ActionItem[], setup: (fake: ReturnType<typeof fakeApi>) => void = () => {}) {
  installFakeCore();
  const fake = fakeApi(items);
  setup(fake);
  renderInEnglish(
    <MemoryRouter>
      <ActionItemsProvider api={fake.api}>
        <DailyBriefingCard restore />
      </ActionItemsProvider>
    </MemoryRouter>,
  );
  return fake;
}

const shownIds = () => [...document.querySelectorAll('[data-briefing-item]')].map((row) => row.getAttribute('data-briefing-item'));

beforeEach(() => {
  vi.spyOn(clock, 'now').mockReturnValue(NOW);
});
afterEach(() => vi.restoreAllMocks());

describe('the daily briefing card', () => {
  it('generates the game plan on opening and shows only entries of existing open items', async () => {
    const fake = show([item('a', { text: 'Ship it' }), item('b', { isCompleted: true }), item('c', { dueDate: '2025-03-09' })], (f) => {
      f.briefings.game_plan = {
        mode: 'game_plan',
        greeting: 'Good afternoon',
        analysis: {
          type: 'game_plan',
          doNow: [{ id: 'a', summary: 'Ship', reason: 'Due' }, { id: 'gone' }, { id: 'b' }],
          schedule: [{ id: 'c' }],
          delegate: [{ id: 'gone' }],
          defer: [],
        },
      };
    });
    expect(await screen.findByText('Good afternoon')).toBeTruthy();
    expect(fake.api.dailyBriefing).toHaveBeenCalledWith('game_plan');
    expect(screen.getByText('Do Now (1)')).toBeTruthy();
    // The scheduled item already has a due date, so it is left out.
    expect(screen.getByText('Schedule (0)')).toBeTruthy();
    expect(screen.getByText('Delegate (0)')).toBeTruthy();
    expect(shownIds()).toEqual(['a']);
    fireEvent.click(screen.getByText('Ship'));
    expect(screen.getByText('Ship it')).toBeTruthy();
  });

  it('keeps the generating line after a failed generation and does not retry by itself', async () => {
    const fake = show([], (f) => f.api.dailyBriefing.mockRejectedValue(new Error('down')));
    expect(await screen.findByText('Generating game plan...')).toBeTruthy();
    await waitFor(() => expect(fake.api.dailyBriefing).toHaveBeenCalledTimes(1));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(fake.api.dailyBriefing).toHaveBeenCalledTimes(1);
  });

  it('orders a theme by urgency, hides finished clusters and folds the rest', async () => {
    const items = [
      item('t1', { createdAt: daysAgo(1) }),
      item('t2', { createdAt: daysAgo(1), dueDate: '2025-03-04' }),
      item('t3', { createdAt: daysAgo(1), priority: 'high' }),
      item('t4', { createdAt: daysAgo(1), priority: 'low' }),
      item('done', { isCompleted: true }),
    ];
    show(items, (f) => {
      f.api.getBriefingMode.mockResolvedValue('themes');
      f.briefings.themes = {
        mode: 'themes',
        greeting: 'Hi',
        analysis: {
          type: 'themes',
          clusters: [
            { theme: 'Launch', narrative: 'Ship soon', items: [{ id: 't1' }, { id: 't4' }, { id: 't3' }, { id: 't2' }] },
            { theme: 'Finished', items: [{ id: 'done' }] },
          ],
        },
      };
    });
    expect(await screen.findByText('Launch (4)')).toBeTruthy();
    expect(screen.queryByText(/Finished/)).toBeNull();
    expect(shownIds()).toEqual(['t2', 't3', 't1']);
    fireEvent.click(screen.getByRole('button', { name: '1 more item' }));
    expect(shownIds()).toEqual(['t2', 't3', 't1', 't4']);
  });

  it('refreshing one mode drops the other cached briefings', async () => {
    const fake = show([], (f) => {
      f.briefings.game_plan = { mode: 'game_plan', greeting: 'Plan ready', analysis: { type: 'game_plan', doNow: [] } };
      f.briefings.themes = { mode: 'themes', greeting: 'Themes ready' };
    });
    await screen.findByText('Plan ready');
    fireEvent.click(screen.getByRole('button', { name: 'Themes' }));
    await screen.findByText('Themes ready');
    fireEvent.click(screen.getByRole('button', { name: 'Refresh briefing' }));
    await waitFor(() => expect(fake.api.dailyBriefing).toHaveBeenCalledTimes(3));
    fireEvent.click(await screen.findByRole('button', { name: 'Game Plan' }));
    await waitFor(() => expect(fake.api.dailyBriefing).toHaveBeenCalledTimes(4));
  });

  it('completes exactly the ten oldest stale items after confirming', async () => {
    const old = Array.from({ length: 12 }, (_, i) => item(`old${i}`, { createdAt: daysAgo(31 + i) }));
    const fake = show([...old, item('fresh', { createdAt: daysAgo(29) })]);
    const stale = await screen.findByRole('button', { name: 'Stale' });
    await waitFor(() => expect((stale as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(stale);
    expect(await screen.findByText('Stale Items (10)', {}, { timeout: 5000 })).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'Why?' })[0]);
    expect(screen.getByText('Created 42 days ago')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Complete all' }));
    const dialog = screen.getByRole('alertdialog');
    expect(within(dialog).getByText('Mark all 10 stale items as completed?')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Complete All' }));
    await waitFor(() => expect(fake.api.completeMany).toHaveBeenCalledTimes(1));
    expect(fake.api.completeMany.mock.calls[0][0]).toEqual(['old11', 'old10', 'old9', 'old8', 'old7', 'old6', 'old5', 'old4', 'old3', 'old2']);
    expect(await screen.findByText('Stale Items (2)', {}, { timeout: 5000 })).toBeTruthy();
  });
});
