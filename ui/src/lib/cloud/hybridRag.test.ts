import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import type { FakeCore } from '../bridge/transports/fake';
import { installCloudAuth } from './cloudClient';
import { cleanBatchBody, HybridCleaningService, toCleaningConfig } from './hybridCleaning';
import { CloudRagShortcut, HybridRagService, toAskAnswer, toSourceChunk, type MeetingRoute } from './hybridRag';
import { FakeCloud } from './testing/fakeCloud';

let core: FakeCore;
let cloud: FakeCloud;
let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  core = installFakeCore();
  cloud = new FakeCloud(core);
});

afterEach(() => vi.restoreAllMocks());

const ASK = {
  meetingId: 'm 1',
  message: 'What is the budget?',
  conversationHistory: [{ role: 'user', content: 'Hi' }],
  currentNotesMarkdown: '# Notes',
  forcedIntent: null,
  lastAssistantResponseType: 'question',
};

// Each operation with its cloud route, the native command and what each side answers.
const OPERATIONS = [
  {
    name: 'ask the assistant',
    call: (route?: MeetingRoute) => HybridRagService.askVelm(ASK, route),
    route: 'POST /meetings/m%201/ask',
    cloudAnswer: { content: 'Forty thousand.', response_type: 'question', source_chunks: [{ text: 'budget', score: 0.5 }] },
    command: 'ask_velm',
    nativeAnswer: { content: 'Forty thousand.', responseType: 'question', sourceChunks: [{ chunkId: 'c', chunkIndex: 0, textContent: 'budget', similarityScore: 0.5 }] },
    expected: { content: 'Forty thousand.', responseType: 'question' },
  },
  {
    name: 'ask a question',
    call: (route?: MeetingRoute) => HybridRagService.askQuestion('m 1', 'Budget?', route),
    route: 'POST /meetings/m%201/rag/ask',
    cloudAnswer: { text: 'Forty.', source_chunks: [] },
    command: 'rag_ask_question',
    nativeAnswer: { text: 'Forty.', sourceChunks: [] },
    expected: { text: 'Forty.', sourceChunks: [] },
  },
  {
    name: 'index status',
    call: (route?: MeetingRoute) => HybridRagService.status('m 1', route),
    route: 'GET /meetings/m%201/rag/status',
    cloudAnswer: { is_indexed: true, has_chunks: true, has_embeddings: true, chunk_count: 3 },
    command: 'rag_check_meeting_indexed',
    nativeAnswer: { isIndexed: true, hasChunks: true, hasEmbeddings: true, chunkCount: 3 },
    expected: { isIndexed: true, hasChunks: true, hasEmbeddings: true, chunkCount: 3 },
  },
  {
    name: 'chunk',
    call: (route?: MeetingRoute) => HybridRagService.chunk('m 1', route),
    route: 'POST /meetings/m%201/rag/chunk',
    cloudAnswer: { chunks_created: 4, meeting_id: 'm 1' },
    command: 'rag_chunk_meeting',
    nativeAnswer: { chunksCreated: 4, meetingId: 'm 1' },
    expected: { chunksCreated: 4, meetingId: 'm 1' },
  },
  {
    name: 'embed',
    call: (route?: MeetingRoute) => HybridRagService.embed('m 1', route),
    route: 'POST /meetings/m%201/rag/embed',
    cloudAnswer: { meeting_id: 'm 1', success_count: 4, failure_count: 1 },
    command: 'rag_embed_meeting',
    nativeAnswer: { meetingId: 'm 1', successCount: 4, failureCount: 1 },
    expected: { meetingId: 'm 1', successCount: 4, failureCount: 1 },
  },
  {
    name: 're-index',
    call: (route?: MeetingRoute) => HybridRagService.reindex('m 1', route),
    route: 'POST /meetings/m%201/rag/reindex',
    cloudAnswer: { chunks_created: 4, embeddings_created: 4, meeting_id: 'm 1' },
    command: 'rag_reindex_meeting',
    nativeAnswer: { chunksCreated: 4, embeddingsCreated: 4, meetingId: 'm 1' },
    expected: { chunksCreated: 4, embeddingsCreated: 4, meetingId: 'm 1' },
  },
];

const SITUATIONS = [
  { situation: 'signed in and online', signedIn: true, online: true, side: 'cloud' },
  { situation: 'signed out', signedIn: false, online: true, side: 'native' },
  { situation: 'offline', signedIn: true, online: false, side: 'native' },
  { situation: 'signed in and online, about a private meeting', signedIn: true, online: true, keptOnDevice: true, side: 'native' },
];

describe('where retrieval goes', () => {
  describe.each(SITUATIONS)('$situation', ({ signedIn, online, keptOnDevice, side }) => {
    it.each(OPERATIONS)('$name goes to the ' + side, async (op) => {
      if (!signedIn) installCloudAuth(null);
      vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(online);
      cloud.on(op.route, () => op.cloudAnswer);
      core.handle(op.command, () => op.nativeAnswer);

      await expect(op.call({ keptOnDevice })).resolves.toMatchObject(op.expected);
      expect(cloud.calls.map((c) => `${c.method} ${c.path}`)).toEqual(side === 'cloud' ? [op.route] : []);
      expect(core.callsOf(op.command)).toHaveLength(side === 'cloud' ? 0 : 1);
    });
  });

  it('sends the assistant the request in the cloud form, and the core its own', async () => {
    cloud.on('POST /meetings/m%201/ask', () => ({ content: '' }));
    await HybridRagService.askVelm(ASK);
    expect(cloud.calls[0].body).toEqual({
      message: 'What is the budget?',
      conversation_history: [{ role: 'user', content: 'Hi' }],
      current_notes_markdown: '# Notes',
      forced_intent: null,
      last_assistant_response_type: 'question',
    });

    installCloudAuth(null);
    core.handle('ask_velm', () => ({ content: '' }));
    await HybridRagService.askVelm(ASK);
    expect(core.callsOf('ask_velm')[0].args).toEqual({ request: ASK });
  });

  it('raises a cloud failure while the cloud is the route, without asking the core', async () => {
    cloud.on('POST /meetings/m%201/ask', () => ({ status: 403, body: { detail: 'Forbidden' } }));
    core.handle('ask_velm', () => ({ content: 'local' }));
    await expect(HybridRagService.askVelm(ASK)).rejects.toMatchObject({ status: 403 });
    expect(core.callsOf('ask_velm')).toHaveLength(0);
  });
});

describe('indexing after the notes are made', () => {
  it('chunks, then embeds, in the cloud', async () => {
    cloud.on('POST /meetings/m%201/rag/chunk', () => ({ chunks_created: 2 }));
    cloud.on('POST /meetings/m%201/rag/embed', () => ({ success_count: 2, failure_count: 0 }));
    await CloudRagShortcut.indexMeeting('m 1');
    expect(cloud.calls.map((c) => `${c.method} ${c.path}`)).toEqual(['POST /meetings/m%201/rag/chunk', 'POST /meetings/m%201/rag/embed']);
  });

  it('has no fallback: signed out it fails without asking the core', async () => {
    installCloudAuth(null);
    await expect(CloudRagShortcut.indexMeeting('m 1')).rejects.toBeTruthy();
    expect(core.callsOf('rag_chunk_meeting')).toHaveLength(0);
  });
});

describe('answer records', () => {
  it.each([
    ['the cloud names', { chunk_id: 'c1', chunk_index: 2, text_content: 'We agreed.', similarity_score: 0.8, metadata: '{"s":1}' }, { chunkId: 'c1', chunkIndex: 2, textContent: 'We agreed.', similarityScore: 0.8, metadata: '{"s":1}' }],
    ['the core names', { chunkId: 'c1', chunkIndex: 2, textContent: 'We agreed.', similarityScore: 0.8 }, { chunkId: 'c1', chunkIndex: 2, textContent: 'We agreed.', similarityScore: 0.8, metadata: null }],
    ['text and score instead', { chunk_index: 1, text: 'Plain.', score: 0.4 }, { chunkId: '', chunkIndex: 1, textContent: 'Plain.', similarityScore: 0.4 }],
    ['text_content before text', { text_content: 'Kept.', text: 'Dropped.', similarity_score: 0, score: 0.9 }, { textContent: 'Kept.', similarityScore: 0 }],
    ['nothing', {}, { chunkId: '', chunkIndex: 0, textContent: '', similarityScore: 0, metadata: null }],
  ])('a source chunk from %s', (_case, raw, expected) => {
    expect(toSourceChunk(raw)).toMatchObject(expected);
  });

  it("the assistant's cloud answer in the page's form, with defaults for what is missing", () => {
    expect(
      toAskAnswer({
        content: 'Shorter notes.',
        response_type: 'notes_modification',
        confidence: 'high',
        modified_notes: '# Short',
        is_full_rewrite: true,
        clarify_options: [{ label: 'Edit', intent: 'notes_modification' }],
        source_chunks: [{ text: 'a' }],
        matched_rules: ['shorter'],
      }),
    ).toEqual({
      content: 'Shorter notes.',
      responseType: 'notes_modification',
      confidence: 'high',
      modifiedNotes: '# Short',
      isFullRewrite: true,
      clarifyOptions: [{ label: 'Edit', intent: 'notes_modification' }],
      sourceChunks: [{ chunkId: '', chunkIndex: 0, textContent: 'a', similarityScore: 0, metadata: null }],
      matchedRules: ['shorter'],
    });
    expect(toAskAnswer({ content: 'Hi' })).toEqual({
      content: 'Hi',
      responseType: 'question',
      confidence: '',
      modifiedNotes: null,
      isFullRewrite: false,
      clarifyOptions: null,
      sourceChunks: [],
      matchedRules: [],
    });
  });
});

describe('the system prompt', () => {
  it('falls back to the core with the operation named in the log line', async () => {
    cloud.on('GET /rag/system-prompt', () => ({ status: 404, body: { detail: 'Not found' } }));
    core.handle('rag_get_system_prompt', () => 'Local prompt.');
    await expect(HybridRagService.systemPrompt()).resolves.toBe('Local prompt.');
    expect(warn).toHaveBeenCalledWith('[HybridRagService] Cloud get system prompt failed, trying local:', expect.anything());
  });
});

describe('transcript cleaning', () => {
  const BATCH = { segments: [{ index: 0, text: 'helo wrld' }], priorContext: 'Earlier.', language: 'en' };

  it('sends a batch with the cloud defaults and reads its cleaned segments', async () => {
    cloud.on('POST /meetings/m1/transcript/clean', () => ({ cleaned_segments: [{ index: 0, cleaned_text: 'Hello world.' }] }));
    await expect(HybridCleaningService.cleanBatch(BATCH, 'm1')).resolves.toEqual([{ index: 0, cleaned_text: 'Hello world.' }]);
    expect(cloud.calls[0].body).toEqual({
      segments: [{ index: 0, text: 'helo wrld' }],
      dictionary: [],
      prior_context: 'Earlier.',
      language: 'en',
      custom_system_prompt: null,
      model_provider: 'claude',
      model_name: 'claude-3-5-haiku',
    });
    expect(cleanBatchBody({ ...BATCH, dictionary: ['Velmaris'], modelName: 'claude-3-opus', systemPrompt: 'Be exact.' })).toMatchObject({
      dictionary: ['Velmaris'],
      model_name: 'claude-3-opus',
      custom_system_prompt: 'Be exact.',
    });
  });

  it('cleans a batch without a meeting on the device only, and falls back to the core when the cloud fails', async () => {
    core.handle('api_clean_transcript_batch', () => [{ index: 0, cleaned_text: 'Hello world.' }]);
    await HybridCleaningService.cleanBatch(BATCH);
    expect(cloud.calls).toHaveLength(0);
    expect(core.callsOf('api_clean_transcript_batch')[0].args).toEqual({
      request: { segments: BATCH.segments, prior_context: 'Earlier.', language: 'en' },
      meetingId: null,
    });

    cloud.down = true;
    await expect(HybridCleaningService.cleanBatch(BATCH, 'm1')).resolves.toEqual([{ index: 0, cleaned_text: 'Hello world.' }]);
    expect(core.callsOf('api_clean_transcript_batch')[1].args.meetingId).toBe('m1');
    expect(warn).toHaveBeenCalledWith('[HybridCleaningService] Cloud clean batch failed, trying local:', expect.anything());
  });

  it('reads the configuration with an empty dictionary and context prompt when the cloud leaves them out', async () => {
    cloud.on('GET /transcript-cleaning/config', () => ({ enabled: true, model_provider: 'claude', model_name: 'm', batch_size: 5, batch_timeout_seconds: 15 }));
    await expect(HybridCleaningService.config()).resolves.toEqual({
      enabled: true,
      model_name: 'm',
      batch_size: 5,
      batch_timeout_seconds: 15,
      dictionary: [],
      context_prompt: '',
    });
    expect(toCleaningConfig({ dictionary: ['a', 3, 'b'] }).dictionary).toEqual(['a', 'b']);
  });

  it('saves the configuration to the cloud with its provider, else to the core', async () => {
    const config = { enabled: true, model_name: '', batch_size: 4, batch_timeout_seconds: 10, dictionary: ['Lea'], context_prompt: '' };
    cloud.on('PUT /transcript-cleaning/config', () => ({}));
    await HybridCleaningService.saveConfig(config);
    expect(cloud.calls[0].body).toEqual({ ...config, model_provider: 'claude' });
    expect(core.callsOf('api_save_cleaning_config')).toHaveLength(0);

    core.handle('api_save_cleaning_config', () => null);
    cloud.down = true;
    await HybridCleaningService.saveConfig(config);
    expect(core.callsOf('api_save_cleaning_config')[0].args).toEqual({ configData: config });
  });

  it('updates one segment and re-cleans a meeting cloud first, with the core as the fallback', async () => {
    cloud
      .on('PATCH /meetings/m1/transcript/segments/7', () => ({}))
      .on('POST /meetings/m1/transcript/reclean', () => ({ segments_updated: 12 }));
    await HybridCleaningService.updateCleanedText('m1', 7, 'Fixed.');
    expect(cloud.callsTo('PATCH /meetings/m1/transcript/segments/7')[0].body).toEqual({ cleaned_text: 'Fixed.' });
    await expect(HybridCleaningService.recleanMeeting('m1')).resolves.toBe(12);

    cloud.down = true;
    core.handle('api_update_transcript_cleaned_text', () => true).handle('api_reclean_meeting', () => 3);
    await HybridCleaningService.updateCleanedText('m1', 7, 'Fixed.');
    expect(core.callsOf('api_update_transcript_cleaned_text')[0].args).toEqual({ meetingId: 'm1', sequenceId: 7, cleanedText: 'Fixed.' });
    await expect(HybridCleaningService.recleanMeeting('m1', 'de')).resolves.toBe(3);
    expect(core.callsOf('api_reclean_meeting')[0].args).toEqual({ meetingId: 'm1', language: 'de' });
  });

  it("raises the core's error when both stores fail", async () => {
    cloud.down = true;
    core.handle('api_reclean_meeting', () => {
      throw 'Transcript cleaning is disabled';
    });
    await expect(HybridCleaningService.recleanMeeting('m1')).rejects.toBe('Transcript cleaning is disabled');
  });
});
