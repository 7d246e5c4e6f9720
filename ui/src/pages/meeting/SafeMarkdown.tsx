// Text from outside the program (model answers, release notes, issue
// bodies) as Markdown: raw HTML in it is shown as the text it is, never
// parsed into elements, and the resulting tree is sanitised as well.
import Markdown from 'react-markdown';
import rehypeSanitize from 'rehype-sanitize';
import remarkGfm from 'remark-gfm';

interface MdNode {
  type: string;
  children?: MdNode[];
}

/** Turns every raw HTML node of the Markdown tree into a plain text node. */
function remarkHtmlAsText() {
  const walk = (node: MdNode) => {
    if (node.type === 'html') node.type = 'text';
    node.children?.forEach(walk);
  };
  return (tree: MdNode) => walk(tree);
}

export function SafeMarkdown({ text }: { text: string }) {
  return (
    <div className="prose prose-sm max-w-none">
      <Markdown remarkPlugins={[remarkGfm, remarkHtmlAsText]} rehypePlugins={[rehypeSanitize]}>
        {text}
      </Markdown>
    </div>
  );
}
