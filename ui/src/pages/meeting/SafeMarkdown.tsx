// Text from outside the program (model answers, release notes, issue
// bodies) as Markdown: raw HTML in it is shown as text, never parsed, and the
// tree is sanitised as well.
import Markdown from 'react-markdown';
import rehypeSanitize from 'rehype-sanitize';
import remarkGfm from 'remark-gfm';

export function SafeMarkdown({ text }: { text: string }) {
  return (
    <div className="prose prose-sm max-w-none">
      <Markdown remarkPlugins={[remarkGfm]} rehypePlugins={[rehypeSanitize]} skipHtml={false}>
        {text}
      </Markdown>
    </div>
  );
}

