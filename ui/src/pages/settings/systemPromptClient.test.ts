import { describe, expect, it, vi } from 'vitest';
import { FakeCloud } from '../../lib/cloud/testing/fakeCloud';
import { installFakeCore } from '../../test/fakeCore';
import { systemPromptClient } from './settingsAccount';

/** The fake core with the cloud behind its `cloud_request`; the fallbacks' warnings kept quiet. */
function backends() {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  const core = installFakeCore();
  return { core, cloud: new FakeCloud(core) };
}

const DEFAULT = 'You are a helpful assistant for meeting notes.';

describe('the question-answering system prompt', () => {
  it.each([
    ['a bare answer', (prompt: string) => ({ prompt })],
    ['an answer wrapped in data', (prompt: string) => ({ data: { prompt } })],
  ])('reads, saves and resets through the cloud, taking %s', async (_case, shape) => {
    const { core, cloud } = backends();
    let stored = 'Answer briefly.';
    cloud
      .on('GET /rag/system-prompt', () => shape(stored))
      .on('PUT /rag/system-prompt', (call) => shape((stored = (call.body as { prompt: string }).prompt)))
      .on('DELETE /rag/system-prompt', () => shape((stored = DEFAULT)));

    await expect(systemPromptClient.get()).resolves.toBe('Answer briefly.');
    await expect(systemPromptClient.save('Answer in French.')).resolves.toBe('Answer in French.');
    expect(cloud.callsTo('PUT /rag/system-prompt')[0].body).toEqual({ prompt: 'Answer in French.' });
    await expect(systemPromptClient.reset()).resolves.toBe(DEFAULT);
    expect(core.calls.filter((c) => c.cmd.startsWith('rag_'))).toHaveLength(0);
  });

  it('falls back to the prompt the core keeps when the cloud fails or answers without a prompt', async () => {
    const { core, cloud } = backends();
    let local = 'Local prompt.';
    core
      .handle('rag_get_system_prompt', () => local)
      .handle('rag_save_system_prompt', (args) => {
        local = String(args.prompt);
        return 'System prompt saved successfully';
      })
      .handle('rag_reset_system_prompt', () => (local = DEFAULT));
    cloud
      .on('GET /rag/system-prompt', () => ({ prompt: 42 }))
      .on('PUT /rag/system-prompt', () => ({ status: 404, body: { detail: 'Not found' } }))
      .on('DELETE /rag/system-prompt', () => ({ status: 403, body: { detail: 'Forbidden' } }));

    await expect(systemPromptClient.get()).resolves.toBe('Local prompt.');
    await expect(systemPromptClient.save('Be terse.')).resolves.toBe('Be terse.');
    expect(core.callsOf('rag_save_system_prompt')[0].args).toEqual({ prompt: 'Be terse.' });
    await expect(systemPromptClient.reset()).resolves.toBe(DEFAULT);
  });

  it("raises the core's refusal when the cloud refuses too", async () => {
    const { core, cloud } = backends();
    core.handle('rag_save_system_prompt', () => {
      throw 'System prompt cannot be empty';
    });
    cloud.on('PUT /rag/system-prompt', () => ({ status: 404, body: { detail: 'Not found' } }));
    await expect(systemPromptClient.save('  ')).rejects.toBe('System prompt cannot be empty');
  });
});
