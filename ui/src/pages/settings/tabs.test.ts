import { describe, expect, it } from 'vitest';
import { selectedTab, TAB_IDS, isTabShown } from './tabs';

const user = { isDeveloper: false, dictationVisible: false };
const developer = { isDeveloper: true, dictationVisible: true };

describe('settings tab selection', () => {
  it.each([
    [null, user, 'general'],
    ['recording', user, 'recording'],
    ['prompts', user, 'general'],
    ['prompts', developer, 'prompts'],
    ['summaryModels', user, 'general'],
    ['Dictation', developer, 'general'],
    ['dictation', user, 'general'],
    ['dictation', { isDeveloper: false, dictationVisible: null }, 'dictation'],
    ['dictation', developer, 'dictation'],
    ['nonsense', developer, 'general'],
  ] as const)('tab=%s for %o', (query, audience, tab) => {
    expect(selectedTab(query, audience)).toBe(tab);
  });

  it('shows the developer tabs to developers only', () => {
    expect(TAB_IDS.filter((tab) => isTabShown(tab, user))).toEqual(['general', 'recording', 'templates', 'school', 'account']);
    expect(TAB_IDS.filter((tab) => isTabShown(tab, developer))).toEqual([...TAB_IDS]);
  });
});
