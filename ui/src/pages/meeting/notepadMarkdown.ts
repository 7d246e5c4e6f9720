// The notepad's editor blocks written as Markdown for a generation request.

interface InlineRun {
  type?: string;
  text?: string;
  content?: InlineRun[] | string;
}

export interface NoteBlock {
  type: string;
  props?: Record<string, unknown>;
  content?: InlineRun[] | string | { type: string };
  children?: NoteBlock[];
}

function inlineText(content: NoteBlock['content']): string {
  if (typeof content === 'string') return content;
  if (!Array.isArray(content)) return '';
  return content
    .map((run) => (run.type === 'link' ? inlineText(run.content as NoteBlock['content']) : (run.text ?? '')))
    .join('');
}

function blockMarkdown(block: NoteBlock): string | null {
  const text = inlineText(block.content);
  switch (block.type) {
    case 'paragraph':
      return text;
    case 'heading': {
      if (!text) return null;
      const level = typeof block.props?.level === 'number' ? block.props.level : 1;
      return `${'#'.repeat(level)} ${text}`;
    }
    case 'bulletListItem':
      return `- ${text}`;
    case 'numberedListItem':
      return `1. ${text}`;
    case 'checkListItem':
      return `${block.props?.checked ? '- [x] ' : '- [ ] '}${text}`;
    case 'codeBlock': {
      const language = typeof block.props?.language === 'string' ? block.props.language : '';
      return ['```' + language, text, '```'].join('\n');
    }
    case 'table':
      return null;
    default:
      return text;
  }
}

/** Whether the blocks hold something: a non-empty paragraph or any other block. */
export const hasRealContent = (blocks: readonly NoteBlock[]) =>
  blocks.some((b) => b.type !== 'paragraph' || inlineText(b.content).trim() !== '');

export function notesToMarkdown(blocks: readonly NoteBlock[]): string {
  return blocks
    .map(blockMarkdown)
    .filter((line): line is string => line !== null)
    .join('\n');
}
