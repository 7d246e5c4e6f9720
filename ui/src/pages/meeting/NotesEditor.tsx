// The block editor used for the AI notes and for the notepad: it loads its
// content once, accepts edits only after a short settling time, and saves by
// itself 4 s after the last edit (never two saves at once). The page reaches
// it through its handle to flush before leaving.
import '@blocknote/mantine/style.css';
import type { Block, PartialBlock } from '@blocknote/core';
import { BlockNoteView } from '@blocknote/mantine';
import { useCreateBlockNote } from '@blocknote/react';
import { forwardRef, useCallback, useEffect, useImperativeHandle, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

export const AUTOSAVE_DELAY_MS = 4000;
const SETTLE_MS = 100;
const SAVED_MIN_MS = 400;
const SAVED_SHOWN_MS = 1500;

export interface EditorContent {
  markdown: string;
  summary_json: Block[];
}

export interface NotesEditorHandle {
  flush: () => Promise<void>;
  isDirty: () => boolean;
  content: () => EditorContent;
  parseMarkdown: (markdown: string) => Block[];
}

interface Props {
  /** Changes of this key reload the content (a new meeting, new notes). */
  contentKey: string;
  blocks?: unknown[] | null;
  markdown?: string | null;
  onSave: (content: EditorContent) => Promise<void>;
  onReady?: () => void;
  onEdit?: () => void;
  testId: string;
  showIndicator?: boolean;
}

type SaveState = 'idle' | 'saving' | 'saved';

export const NotesEditor = forwardRef<NotesEditorHandle, Props>(function NotesEditor(
  { contentKey, blocks, markdown, onSave, onReady, onEdit, testId, showIndicator = true },
  ref,
) {
  const { t } = useTranslation();
  const editor = useCreateBlockNote();
  const loaded = useRef(false);
  const dirty = useRef(false);
  const saving = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [saveState, setSaveState] = useState<SaveState>('idle');
  const latest = useRef({ onSave, onReady, onEdit });
  latest.current = { onSave, onReady, onEdit };

  const content = useCallback(
    (): EditorContent => ({ markdown: editor.blocksToMarkdownLossy(editor.document), summary_json: editor.document }),
    [editor],
  );

  const save = useCallback(async () => {
    if (saving.current || !loaded.current || !dirty.current) return;
    saving.current = true;
    const began = Date.now();
    setSaveState('saving');
    dirty.current = false;
    try {
      await latest.current.onSave(content());
      const wait = Math.max(0, SAVED_MIN_MS - (Date.now() - began));
      setTimeout(() => {
        setSaveState('saved');
        setTimeout(() => setSaveState((s) => (s === 'saved' ? 'idle' : s)), SAVED_SHOWN_MS);
      }, wait);
    } catch {
      dirty.current = true;
      setSaveState('idle');
    } finally {
      saving.current = false;
    }
  }, [content]);

  const flush = useCallback(async () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    await save();
  }, [save]);

  useImperativeHandle(
    ref,
    () => ({
      flush,
      isDirty: () => dirty.current,
      content,
      parseMarkdown: (text: string) => editor.tryParseMarkdownToBlocks(text),
    }),
    [flush, content, editor],
  );

  // Load once per content key; edits count only after the settling time.
  useEffect(() => {
    loaded.current = false;
    dirty.current = false;
    let next: PartialBlock[] = [];
    if (Array.isArray(blocks) && blocks.length > 0) next = blocks as PartialBlock[];
    else if (markdown) next = editor.tryParseMarkdownToBlocks(markdown);
    if (next.length === 0) next = [{ type: 'paragraph' }];
    try {
      editor.replaceBlocks(editor.document, next);
    } catch {
      editor.replaceBlocks(editor.document, [{ type: 'paragraph' }]);
    }
    const settle = setTimeout(() => {
      loaded.current = true;
      latest.current.onReady?.();
    }, SETTLE_MS);
    return () => clearTimeout(settle);
    // The content is read when the key changes, not on every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [contentKey, editor]);

  // A pending edit is saved when the editor goes away.
  useEffect(() => () => void flush(), [flush]);

  const changed = () => {
    if (!loaded.current || saving.current) return;
    dirty.current = true;
    setSaveState('idle');
    latest.current.onEdit?.();
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      void save();
    }, AUTOSAVE_DELAY_MS);
  };

  return (
    <div data-testid={testId} className="relative">
      {showIndicator && saveState !== 'idle' ? (
        <span data-save-state={saveState} className="absolute right-2 top-0 text-xs text-gray-500">
          {saveState === 'saving' ? t('summary.saving') : t('summary.saved')}
        </span>
      ) : null}
      <BlockNoteView editor={editor} onChange={changed} theme="light" />
    </div>
  );
});
