import { describe, expect, it } from 'vitest';

import { cleanIssueBody, cleanReleaseNotes, releaseName, releaseTag } from './feedCleaning';

describe('release notes cleaning', () => {
  it('drops the pipeline boilerplate and tidies blank lines', () => {
    const notes = [
      '',
      '',
      '## Fixes',
      '| file | size |',
      '|---|---|',
      '- Faster start',
      '---',
      '***',
      'Promoted from RC 1.5.19-rc.2',
      'Includes the auto-updater manifest.',
      'See the assets below.',
      '> See the assets to download',
      'Download the .deb and install it',
      'Download speed improved',
      '## Download',
      '',
      '',
      '',
      'Thanks!   ',
    ].join('\n');
    expect(cleanReleaseNotes(notes)).toBe('## Fixes\n- Faster start\nDownload speed improved\n\nThanks!');
  });

  it('shows tags and names without their prefixes and rc suffixes', () => {
    expect(releaseTag('release-1.5.19')).toBe('1.5.19');
    expect(releaseTag('app-1.5.19')).toBe('1.5.19');
    expect(releaseTag('v1.5.19')).toBe('v1.5.19');
    expect(releaseName('Velmaris 1.6-rc.12')).toBe('Velmaris 1.6');
    expect(releaseName('Velmaris 1.6-rc.x')).toBe('Velmaris 1.6-rc.x');
  });
});

describe('issue body cleaning', () => {
  it.each([
    ['text before a root cause heading', 'Echo with headsets.\n\n## Root cause\nbuffer', 'Echo with headsets.'],
    ['a details block', 'Seen on GNOME <details><summary>log</summary>\nlots\n</details> only', 'Seen on GNOME  only'],
    ['an unclosed details block', 'Visible\n<details>\nhidden to the end', 'Visible'],
    ['a rule', 'Public part\n---   \nPrivate part', 'Public part'],
    ['a technical heading', 'Shown\n#### Technical notes\nnot shown', 'Shown'],
    ['an internal lead line', 'Shown\n**Root cause:** race\n**Related files:** x\nalso shown', 'Shown\nalso shown'],
    ['source paths', 'Shown\nSee src/audio/pipeline.cpp\nui/src/pages/x.tsx\nat stream.cpp:120\nkept', 'Shown\nkept'],
    ['a deeper heading that stays', 'A\n##### Root cause\nB', 'A\n##### Root cause\nB'],
  ])('removes %s', (_name, body, expected) => {
    expect(cleanIssueBody(body)).toBe(expected);
  });

  it('gives empty text for no body', () => {
    expect(cleanIssueBody(null)).toBe('');
    expect(cleanIssueBody('  <details>x</details>  ')).toBe('');
  });
});
