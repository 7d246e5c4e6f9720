import { describe, expect, it } from 'vitest';
import { canSave, groupTemplates, isDirty, moveSection } from './templateRules';

const section = (over: Partial<{ id: string; title: string; instruction: string; format: string }> = {}) => ({
  id: 's',
  title: 'Summary',
  instruction: 'Summarise',
  format: 'auto',
  ...over,
});
const template = (over: Partial<{ name: string; description: string; sections: ReturnType<typeof section>[] }> = {}) => ({
  name: 'Standup',
  description: 'Daily',
  sections: [section()],
  ...over,
});

describe('template editor rules', () => {
  it.each([
    ['complete', template(), true],
    ['blank name', template({ name: '  ' }), false],
    ['blank description', template({ description: '' }), false],
    ['no sections', template({ sections: [] }), false],
    ['blank instruction', template({ sections: [section({ instruction: ' ' })] }), false],
    ['blank title', template({ sections: [section({ title: '' })] }), false],
    ['unknown format', template({ sections: [section({ format: 'bullets' })] }), false],
    ['table format', template({ sections: [section({ format: 'table' })] }), true],
  ])('%s -> %s', (_name, body, ok) => {
    expect(canSave(body)).toBe(ok);
  });

  it('sees unsaved changes', () => {
    expect(isDirty({ name: '', description: '', sections: [] }, null)).toBe(false);
    expect(isDirty({ name: 'x', description: '', sections: [] }, null)).toBe(true);
    expect(isDirty(template(), template())).toBe(false);
    expect(isDirty(template({ name: 'Other' }), template())).toBe(true);
  });

  it('groups favourites first, then custom, then built-in', () => {
    const entry = (id: string, isBuiltin: boolean, isFavorite: boolean) => ({ id, name: id, description: '', isBuiltin, isFavorite });
    const groups = groupTemplates([entry('a', true, false), entry('b', false, false), entry('c', true, true), entry('d', false, true)]);
    expect([groups.favorites, groups.custom, groups.builtin].map((g) => g.map((t) => t.id))).toEqual([['c', 'd'], ['b'], ['a']]);
  });

  it('moves a section to where it was dropped', () => {
    const sections = ['a', 'b', 'c'].map((id) => section({ id }));
    expect(moveSection(sections, 'a', 'c').map((s) => s.id)).toEqual(['b', 'c', 'a']);
    expect(moveSection(sections, 'c', 'a').map((s) => s.id)).toEqual(['c', 'a', 'b']);
    expect(moveSection(sections, 'a', 'zz').map((s) => s.id)).toEqual(['a', 'b', 'c']);
  });
});
