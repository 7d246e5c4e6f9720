import { describe, expect, it } from 'vitest';
import type { SummaryStatus } from '../../lib/commands/meeting';
import { actionItemsMarkdown } from './MeetingActionItems';
import { notesToMarkdown, hasRealContent, type NoteBlock } from './notepadMarkdown';
import { legacyMarkdown, readSummaryStatus, summaryToStore } from './summaryData';

const status = (over: Partial<SummaryStatus>): SummaryStatus => ({
  status: 'completed',
  meetingName: null,
  meeting_id: 'm1',
  data: null,
  error: null,
  revision: 1,
  autoSummaryState: null,
  ...over,
});

describe('reading a summary', () => {
  it.each([
    ['blocks', { summary_json: [{ type: 'paragraph' }], markdown: 'x', generated_at: 'g1' }, 'blocks'],
    ['Markdown', { markdown: '# Notes', generated_at: 'g2' }, 'markdown'],
    ['Markdown as JSON text', JSON.stringify({ markdown: '# Notes' }), 'markdown'],
    ['legacy sections', { MeetingName: 'x', Decisions: { title: 'Decisions', blocks: [{ content: '  Ship it ' }] } }, 'legacy'],
  ])('takes the %s form', (_name, data, kind) => {
    expect(readSummaryStatus(status({ data })).summary?.kind).toBe(kind);
  });

  it.each([
    ['an error status', status({ status: 'error', data: { markdown: 'x' } })],
    ['an error text', status({ error: 'boom', data: { markdown: 'x' } })],
    ['idle without data', status({ status: 'idle' })],
    ['unparsable text', status({ data: '{not json' })],
    ['no status at all', null],
  ])('shows no notes for %s', (_name, value) => {
    expect(readSummaryStatus(value).summary).toBeNull();
  });

  it('reads legacy sections in their stored order, trimmed, and stores them back as sections', () => {
    const data = {
      _section_order: ['b', 'a', 'missing'],
      a: { title: 'Alpha', blocks: [{ content: ' one ' }] },
      b: { title: '', blocks: 'not a list' },
      note: 'skipped',
    };
    const summary = readSummaryStatus(status({ data })).summary;
    expect(summary).toEqual({
      kind: 'legacy',
      sections: [
        { key: 'b', title: 'b', blocks: [] },
        { key: 'a', title: 'Alpha', blocks: [{ content: 'one', color: 'default' }] },
      ],
    });
    expect(summaryToStore(summary!, 'Weekly')).toEqual({
      MeetingName: 'Weekly',
      MeetingNotes: { sections: [{ title: 'b', blocks: [] }, { title: 'Alpha', blocks: [{ content: 'one', color: 'default' }] }] },
    });
    expect(summary?.kind === 'legacy' && legacyMarkdown(summary)).toBe('## b\n\n\n## Alpha\n\n- one');
  });

  it('keeps the lecture record of a lecture summary', () => {
    const loaded = readSummaryStatus(status({ data: { markdown: 'x', template: 'lecture', lecture_summary_json: { title: 'Optics' } } }));
    expect(loaded.lecture).toEqual({ title: 'Optics' });
  });
});

describe('the notepad as Markdown', () => {
  const run = (text: string) => [{ type: 'text', text }];
  const blocks: NoteBlock[] = [
    { type: 'heading', props: { level: 2 }, content: run('Plan') },
    { type: 'heading', props: { level: 1 }, content: [] },
    { type: 'paragraph', content: [{ type: 'text', text: 'See ' }, { type: 'link', content: run('the doc') }] },
    { type: 'bulletListItem', content: run('one') },
    { type: 'numberedListItem', content: run('two') },
    { type: 'checkListItem', props: { checked: true }, content: run('done') },
    { type: 'checkListItem', props: { checked: false }, content: run('open') },
    { type: 'codeBlock', props: { language: 'ts' }, content: run('let a') },
    { type: 'table', content: { type: 'tableContent' } },
  ];
  it('writes each block type its own way and leaves tables out', () => {
    expect(notesToMarkdown(blocks)).toBe(
      ['## Plan', 'See the doc', '- one', '1. two', '- [x] done', '- [ ] open', '```ts', 'let a', '```'].join('\n'),
    );
  });
  it('counts an empty paragraph as no content', () => {
    expect(hasRealContent([{ type: 'paragraph', content: [] }])).toBe(false);
    expect(hasRealContent([{ type: 'bulletListItem', content: [] }])).toBe(true);
  });
});

describe('copying action items', () => {
  it('marks completed items and names priorities other than medium', () => {
    const item = (text: string, priority: string, done: boolean) => ({
      id: text, meeting_id: 'm', text, is_completed: done, priority, created_at: '', due_date: null,
    });
    const text = actionItemsMarkdown('Weekly', '2025-03-04T10:00:00Z', [
      item('Send slides', 'low', false),
      item('Book room', 'medium', true),
      item('Call Dana', 'high', false),
    ]);
    expect(text.split('\n')).toEqual([
      '# Action Items: Weekly',
      '',
      '**Date:** March 4, 2025',
      '',
      '---',
      '',
      '- [ ] Send slides (low)',
      '- [x] Book room',
      '- [ ] Call Dana (high)',
    ]);
  });
});
