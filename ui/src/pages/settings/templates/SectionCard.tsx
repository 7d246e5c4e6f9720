// One section of the template editor, draggable by its handle.
import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { GripVertical, Trash2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { SECTION_FORMATS, type TemplateSection } from '../../../lib/commands/summaryTemplates';
import { inputClass } from '../controls';
import { FORMAT_LABELS } from './templateRules';

interface Props {
  section: TemplateSection;
  onChange: (section: TemplateSection) => void;
  onRemove: () => void;
}

export function SectionCard({ section, onChange, onRemove }: Props) {
  const { t } = useTranslation();
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: section.id! });
  const style = { transform: CSS.Transform.toString(transform), transition, opacity: isDragging ? 0.6 : 1 };
  return (
    <div ref={setNodeRef} style={style} data-section={section.title} className="flex gap-2 rounded-md border border-gray-200 bg-white p-3 dark:border-gray-700 dark:bg-gray-900">
      <button type="button" title={t('settings.templates.dragToReorder')} aria-label={t('settings.templates.dragToReorder')} className="cursor-grab self-start pt-1.5 text-gray-500" {...attributes} {...listeners}>
        <GripVertical className="h-4 w-4" aria-hidden />
      </button>
      <div className="flex-1 space-y-2">
        <div className="flex gap-2">
          <input
            className={inputClass}
            placeholder={t('settings.templates.sectionTitle')}
            aria-label={t('settings.templates.sectionTitle')}
            value={section.title}
            onChange={(event) => onChange({ ...section, title: event.target.value })}
          />
          <select
            className={`${inputClass} w-40`}
            aria-label={t('settings.templates.sectionFormat')}
            value={section.format}
            onChange={(event) => onChange({ ...section, format: event.target.value })}
          >
            {SECTION_FORMATS.map((format) => (
              <option key={format} value={format}>
                {t(FORMAT_LABELS[format])}
              </option>
            ))}
          </select>
        </div>
        <textarea
          rows={2}
          className={inputClass}
          placeholder={t('settings.templates.sectionInstruction')}
          aria-label={t('settings.templates.sectionInstruction')}
          value={section.instruction}
          onChange={(event) => onChange({ ...section, instruction: event.target.value })}
        />
        {section.format === 'table' ? (
          <input
            className={inputClass}
            placeholder={t('settings.templates.tableColumns')}
            aria-label={t('settings.templates.tableColumns')}
            value={section.itemFormat ?? ''}
            onChange={(event) => onChange({ ...section, itemFormat: event.target.value })}
          />
        ) : null}
      </div>
      <button type="button" title={t('settings.templates.removeSection')} aria-label={t('settings.templates.removeSection')} className="self-start pt-1.5 text-gray-500 hover:text-red-600" onClick={onRemove}>
        <Trash2 className="h-4 w-4" aria-hidden />
      </button>
    </div>
  );
}
