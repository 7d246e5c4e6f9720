// Cleaning of the outside texts the dashboard feed shows (release notes and
// issue bodies from the dashboard proxy) before they are rendered as
// Markdown: the parts meant for the maker's developers and the release
// pipeline's boilerplate are taken out. Rendering itself never passes raw
// HTML through; this only decides which text is shown.

const DROPPED_RELEASE_LINE = [
  /^\|/,
  /^## download/i,
  /^\s*([-*])(\s*\1){2,}\s*$/,
  /promoted from rc/i,
  /auto-updater manifest/i,
  /^see the assets/i,
  /^>\s*see the assets/i,
];

export function cleanReleaseNotes(body: string): string {
  const lines = body.split(/\r?\n/).filter((line) => {
    if (DROPPED_RELEASE_LINE.some((rule) => rule.test(line))) return false;
    if (/^download /i.test(line) && /install/i.test(line)) return false;
    return true;
  });
  while (lines.length > 0 && lines[0].trim() === '') lines.shift();
  return lines.join('\n').replace(/\n{3,}/g, '\n\n').trimEnd();
}

const INTERNAL_HEADING =
  /^#{1,4}\s+(internal|implementation|technical|root cause|fix approach|fix strategy|developer|engineering)/i;
const INTERNAL_LEAD = /^\*\*(root cause|fix approach|fix strategy|fix plan|related files|implementation|technical)/i;
// The program's own source paths: the native tree, the page's component,
// hook and page folders, or any source file with a line number.
const SOURCE_PATH =
  /(^|[\s`(])(src\/(core|framework|lib|api|audio|database|system|updater|github|dashboard|summary)\/|ui\/src\/|src\/(components|hooks|pages)\/)|\.(cpp|hpp|h|ts|tsx|js|jsx|rs|py):\d+/;

export function cleanIssueBody(body: string | null | undefined): string {
  if (!body) return '';
  let text = body.replace(/<details[\s\S]*?<\/details>/gi, '');
  const open = text.search(/<details/i);
  if (open >= 0) text = text.slice(0, open);
  const kept: string[] = [];
  for (const line of text.split(/\r?\n/)) {
    if (/^---\s*$/.test(line)) break;
    if (INTERNAL_HEADING.test(line)) break;
    if (SOURCE_PATH.test(line) || INTERNAL_LEAD.test(line.trimStart())) continue;
    kept.push(line);
  }
  return kept.join('\n').trim();
}

// "release-1.5.19" and "app-1.5.19" show as "1.5.19"; "Velmaris 1.6-rc.2" as "Velmaris 1.6".
export function releaseTag(tag: string): string {
  return tag.replace(/^(release-|app-)/, '');
}

export function releaseName(name: string): string {
  return name.replace(/-rc\.\d+$/, '');
}
