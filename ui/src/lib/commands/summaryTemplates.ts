// Summary templates kept by the native core.
import { invoke } from '../bridge';

export const SECTION_FORMATS = ['auto', 'prose', 'table', 'list', 'string'] as const;
export type SectionFormat = (typeof SECTION_FORMATS)[number];

export interface TemplateSection {
  id?: string;
  title: string;
  instruction: string;
  format: string;
  itemFormat?: string;
  exampleItemFormat?: string;
}

export interface TemplateBody {
  name: string;
  description: string;
  sections: TemplateSection[];
}

export interface TemplateListEntry {
  id: string;
  name: string;
  description: string;
  isBuiltin: boolean;
  isFavorite: boolean;
  source?: string;
  createdAt?: string;
}

export const listTemplates = () => invoke<TemplateListEntry[]>('template_list_all');
export const getTemplate = (templateId: string) => invoke<TemplateBody>('template_get', { templateId });
export const createTemplate = (template: TemplateBody) => invoke<string>('template_create', { template });
export const updateTemplate = (templateId: string, template: TemplateBody) =>
  invoke<null>('template_update', { templateId, template });
export const deleteTemplate = (templateId: string) => invoke<null>('template_delete', { templateId });
export const setTemplateFavorite = (templateId: string, isFavorite: boolean) =>
  invoke<null>('template_set_favorite', { templateId, isFavorite });
