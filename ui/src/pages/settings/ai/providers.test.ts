import { describe, expect, it } from 'vitest';
import { isValidKeyFormat, offeredModel } from './providers';

const chars = (n: number, c = 'a') => c.repeat(n);

describe('provider key formats', () => {
  it.each([
    ['openai', `sk-${chars(32)}`, true],
    ['openai', `sk-proj_${chars(30, 'Z')}-9`, true],
    ['openai', `sk-${chars(31)}`, false],
    ['openai', `pk-${chars(40)}`, false],
    ['openai', `sk-${chars(32)}!`, false],
    ['openai', `  sk-${chars(40)}\n`, true],
    ['claude', `sk-ant-${chars(32)}`, true],
    ['claude', `sk-ant-api03-${chars(40)}`, true],
    ['claude', `sk-ant-${chars(31)}`, false],
    ['claude', `sk-${chars(40)}`, false],
    ['groq', `gsk_${chars(52, 'X')}`, true],
    ['groq', `gsk_${chars(51)}`, false],
    ['groq', `gsk_${chars(53)}`, false],
    ['groq', `gsk_${chars(51)}_`, false],
    ['openrouter', `sk-or-v1-${chars(64, 'f')}`, true],
    ['openrouter', `sk-or-${chars(31)}`, false],
    ['openrouter', `sk-${chars(40)}`, false],
    ['unknown', `sk-${chars(40)}`, false],
  ])('%s %j -> %s', (provider, key, valid) => {
    expect(isValidKeyFormat(provider, key)).toBe(valid);
  });
});

describe('offered model', () => {
  it.each([
    ['openai', 'gpt-4o-mini', 'gpt-4o-mini'],
    ['openai', 'llama-3.3-70b-versatile', 'gpt-4o'],
    ['openai', null, 'gpt-4o'],
    ['groq', 'mixtral-8x7b-32768', 'mixtral-8x7b-32768'],
    ['stonewisp', 'ministral-3:3b', 'ministral-3:3b'],
  ])('%s with %s shows %s', (provider, stored, shown) => {
    expect(offeredModel(provider, stored)).toBe(shown);
  });
});
