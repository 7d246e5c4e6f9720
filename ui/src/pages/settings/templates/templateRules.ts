// Rules of the template editor: when a template may be saved, when it has
// unsaved changes, and how the list is grouped.
import { SECTION_FORMATS, type TemplateBody, type TemplateListEntry, type TemplateSection } from '../../../lib/commands/summaryTemplates';

export const FORMAT_LABELS: Record<string, string> = {
  auto: 'settings.templates.format.auto',
  prose: 'settings.templates.format.prose',
  table: 'settings.templates.format.table',
  list: 'settings.templates.format.list',
  string: 'settings.templates.format.string',
};

const filled = (text: string | undefined) => Boolean(text?.trim());

export function canSave(template: TemplateBody): boolean {
  return (
    filled(template.name) &&
    filled(template.description) &&
    template.sections.length > 0 &&
    template.sections.every(
      (section) => filled(section.title) && filled(section.instruction) && (SECTION_FORMATS as readonly string[]).includes(section.format),
    )
  );
}

export const newSection = (): TemplateSection => ({ id: crypto.randomUUID(), title: '', instruction: '', format: 'auto' });

/** Every section with an id, for the drag-and-drop order. */
export const withSectionIds = (template: TemplateBody): TemplateBody => ({
  ...template,
  sections: template.sections.map((section) => (section.id ? section : { ...section, id: crypto.randomUUID() })),
});

/** Unsaved changes: a new template with anything in it, or an existing one that differs from its copy. */
export function isDirty(template: TemplateBody, original: TemplateBody | null): boolean {
  if (!original) return filled(template.name) || filled(template.description) || template.sections.length > 0;
  return JSON.stringify(template) !== JSON.stringify(original);
}

export interface TemplateGroups {
  favorites: TemplateListEntry[];
  custom: TemplateListEntry[];
  builtin: TemplateListEntry[];
}

export function groupTemplates(templates: readonly TemplateListEntry[]): TemplateGroups {
  return {
    favorites: templates.filter((t) => t.isFavorite),
    custom: templates.filter((t) => !t.isFavorite && !t.isBuiltin),
    builtin: templates.filter((t) => !t.isFavorite && t.isBuiltin),
  };
}

export function moveSection(sections: readonly TemplateSection[], fromId: string, toId: string): TemplateSection[] {
  const from = sections.findIndex((s) => s.id === fromId);
  const to = sections.findIndex((s) => s.id === toId);
  if (from < 0 || to < 0 || from === to) return [...sections];
  const next = [...sections];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}
