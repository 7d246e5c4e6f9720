// Questions about a meeting and its index: the cloud's retrieval service
// while a user is signed in and the device is online, the core's own
// otherwise. The system prompt is read and written cloud first, with the
// core's copy as the fallback.
import { invoke } from '../bridge';
import { isCloudUsable, request } from './cloudClient';
import { asRecord, cloudThenLocal, meetingPath, type Raw } from './servicePattern';

const SERVICE = 'HybridRagService';
const SYSTEM_PROMPT_PATH = '/rag/system-prompt';

export interface SourceChunk {
  chunkId: string;
  chunkIndex: number;
  textContent: string;
  similarityScore: number;
  metadata?: string | null;
}

export interface RagAnswer {
  text: string;
  sourceChunks: SourceChunk[];
}

export interface ClarifyOption {
  label: string;
  intent: string;
}

export interface AskAnswer {
  content: string;
  responseType: string;
  confidence: string;
  modifiedNotes: string | null;
  isFullRewrite: boolean;
  clarifyOptions: ClarifyOption[] | null;
  sourceChunks: SourceChunk[];
  matchedRules: string[];
}

export interface AskRequest {
  meetingId: string;
  message: string;
  conversationHistory: { role: string; content: string }[];
  currentNotesMarkdown: string;
  forcedIntent: string | null;
  lastAssistantResponseType: string | null;
}

export interface IndexStatus {
  isIndexed: boolean;
  hasChunks: boolean;
  hasEmbeddings: boolean;
  chunkCount: number;
}

export interface ChunkResult {
  chunksCreated: number;
  meetingId: string;
}

export interface EmbedResult {
  successCount: number;
  failureCount: number;
  meetingId: string;
}

export interface ReindexResult {
  chunksCreated: number;
  embeddingsCreated: number;
  meetingId: string;
}

// The cloud writes snake_case, the core camelCase: each field is read in both.
const field = (raw: Raw, snake: string, camel: string): unknown => (raw[snake] !== undefined ? raw[snake] : raw[camel]);
const firstText = (...values: unknown[]): string => (values.find((v) => typeof v === 'string') as string | undefined) ?? '';
const firstNumber = (...values: unknown[]): number =>
  (values.find((v) => typeof v === 'number' && Number.isFinite(v)) as number | undefined) ?? 0;
const asList = (value: unknown): Raw[] => (Array.isArray(value) ? value.map(asRecord) : []);

export function toSourceChunk(value: unknown): SourceChunk {
  const raw = asRecord(value);
  const metadata = raw.metadata;
  return {
    chunkId: firstText(field(raw, 'chunk_id', 'chunkId')),
    chunkIndex: firstNumber(field(raw, 'chunk_index', 'chunkIndex')),
    textContent: firstText(field(raw, 'text_content', 'textContent'), raw.text),
    similarityScore: firstNumber(field(raw, 'similarity_score', 'similarityScore'), raw.score),
    metadata: typeof metadata === 'string' ? metadata : metadata == null ? null : JSON.stringify(metadata),
  };
}

export function toRagAnswer(value: unknown): RagAnswer {
  const raw = asRecord(value);
  return { text: firstText(raw.text), sourceChunks: asList(field(raw, 'source_chunks', 'sourceChunks')).map(toSourceChunk) };
}

export function toAskAnswer(value: unknown): AskAnswer {
  const raw = asRecord(value);
  const notes = field(raw, 'modified_notes', 'modifiedNotes');
  const options = field(raw, 'clarify_options', 'clarifyOptions');
  const rules = field(raw, 'matched_rules', 'matchedRules');
  return {
    content: firstText(raw.content),
    responseType: firstText(field(raw, 'response_type', 'responseType')) || 'question',
    confidence: firstText(raw.confidence),
    modifiedNotes: typeof notes === 'string' ? notes : null,
    isFullRewrite: field(raw, 'is_full_rewrite', 'isFullRewrite') === true,
    clarifyOptions: Array.isArray(options)
      ? asList(options).map((o) => ({ label: firstText(o.label), intent: firstText(o.intent) }))
      : null,
    sourceChunks: asList(field(raw, 'source_chunks', 'sourceChunks')).map(toSourceChunk),
    matchedRules: Array.isArray(rules) ? rules.filter((r): r is string => typeof r === 'string') : [],
  };
}

export function toIndexStatus(value: unknown): IndexStatus {
  const raw = asRecord(value);
  return {
    isIndexed: field(raw, 'is_indexed', 'isIndexed') === true,
    hasChunks: field(raw, 'has_chunks', 'hasChunks') === true,
    hasEmbeddings: field(raw, 'has_embeddings', 'hasEmbeddings') === true,
    chunkCount: firstNumber(field(raw, 'chunk_count', 'chunkCount')),
  };
}

function toChunkResult(value: unknown, meetingId: string): ChunkResult {
  const raw = asRecord(value);
  return {
    chunksCreated: firstNumber(field(raw, 'chunks_created', 'chunksCreated')),
    meetingId: firstText(field(raw, 'meeting_id', 'meetingId')) || meetingId,
  };
}

function toEmbedResult(value: unknown, meetingId: string): EmbedResult {
  const raw = asRecord(value);
  return {
    successCount: firstNumber(field(raw, 'success_count', 'successCount')),
    failureCount: firstNumber(field(raw, 'failure_count', 'failureCount')),
    meetingId: firstText(field(raw, 'meeting_id', 'meetingId')) || meetingId,
  };
}

function toReindexResult(value: unknown, meetingId: string): ReindexResult {
  const raw = asRecord(value);
  return {
    ...toChunkResult(raw, meetingId),
    embeddingsCreated: firstNumber(field(raw, 'embeddings_created', 'embeddingsCreated')),
  };
}

/**
 * How a meeting's questions are routed. A private meeting is never pushed to
 * the cloud, which so cannot answer about it: only the core can.
 */
export interface MeetingRoute {
  keptOnDevice?: boolean;
}

/** The cloud while a user is signed in and the device is online, else the core. */
function routed<T>(route: MeetingRoute | undefined, cloud: () => Promise<T>, local: () => Promise<T>): Promise<T> {
  return isCloudUsable() && !route?.keptOnDevice ? cloud() : local();
}


/** The `prompt` of a cloud answer, bare or wrapped in `data`; an answer without one is a failure. */
function promptOf(answer: unknown): string {
  const wrapped = asRecord(answer);
  const prompt = wrapped.prompt ?? asRecord(wrapped.data).prompt;
  if (typeof prompt !== 'string') throw new Error('The cloud answered without a system prompt');
  return prompt;
}

export const HybridRagService = {
  askQuestion: (meetingId: string, question: string, route?: MeetingRoute): Promise<RagAnswer> =>
    routed(
      route,
      async () => toRagAnswer(await request(meetingPath(meetingId, '/rag/ask'), { method: 'POST', body: { question } })),
      async () => toRagAnswer(await invoke('rag_ask_question', { meetingId, question })),
    ),

  askVelm: (ask: AskRequest, route?: MeetingRoute): Promise<AskAnswer> =>
    routed(
      route,
      async () =>
        toAskAnswer(
          await request(meetingPath(ask.meetingId, '/ask'), {
            method: 'POST',
            body: {
              message: ask.message,
              conversation_history: ask.conversationHistory,
              current_notes_markdown: ask.currentNotesMarkdown,
              forced_intent: ask.forcedIntent,
              last_assistant_response_type: ask.lastAssistantResponseType,
            },
          }),
        ),
      async () => toAskAnswer(await invoke('ask_velm', { request: ask })),
    ),

  chunk: (meetingId: string, route?: MeetingRoute): Promise<ChunkResult> =>
    routed(
      route,
      async () => toChunkResult(await request(meetingPath(meetingId, '/rag/chunk'), { method: 'POST', body: {} }), meetingId),
      async () => toChunkResult(await invoke('rag_chunk_meeting', { meetingId }), meetingId),
    ),

  embed: (meetingId: string, route?: MeetingRoute): Promise<EmbedResult> =>
    routed(
      route,
      async () => toEmbedResult(await request(meetingPath(meetingId, '/rag/embed'), { method: 'POST', body: {} }), meetingId),
      async () => toEmbedResult(await invoke('rag_embed_meeting', { meetingId }), meetingId),
    ),

  status: (meetingId: string, route?: MeetingRoute): Promise<IndexStatus> =>
    routed(
      route,
      async () => toIndexStatus(await request(meetingPath(meetingId, '/rag/status'))),
      async () => toIndexStatus(await invoke('rag_check_meeting_indexed', { meetingId })),
    ),

  reindex: (meetingId: string, route?: MeetingRoute): Promise<ReindexResult> =>
    routed(
      route,
      async () => toReindexResult(await request(meetingPath(meetingId, '/rag/reindex'), { method: 'POST', body: {} }), meetingId),
      async () => toReindexResult(await invoke('rag_reindex_meeting', { meetingId }), meetingId),
    ),

  /** The system prompt now in force. */
  systemPrompt: (): Promise<string> =>
    cloudThenLocal(SERVICE, async () => promptOf(await request(SYSTEM_PROMPT_PATH)), () => invoke<string>('rag_get_system_prompt'), 'get system prompt'),

  /** Stores the user's system prompt; answers the prompt now in force. */
  saveSystemPrompt: (prompt: string): Promise<string> =>
    cloudThenLocal(
      SERVICE,
      async () => {
        const answer = await request(SYSTEM_PROMPT_PATH, { method: 'PUT', body: { prompt } });
        return answer === undefined || answer === null ? prompt : promptOf(answer);
      },
      async () => {
        await invoke('rag_save_system_prompt', { prompt });
        return prompt;
      },
      'save system prompt',
    ),

  /** Back to the default prompt, which it answers. */
  resetSystemPrompt: (): Promise<string> =>
    cloudThenLocal(
      SERVICE,
      async () => promptOf(await request(SYSTEM_PROMPT_PATH, { method: 'DELETE' })),
      () => invoke<string>('rag_reset_system_prompt'),
      'reset system prompt',
    ),
};

/**
 * The cloud's retrieval alone, without the core as fallback: a meeting whose
 * notes are made is indexed where its questions will be answered.
 */
export const CloudRagShortcut = {
  async indexMeeting(meetingId: string): Promise<void> {
    await request(meetingPath(meetingId, '/rag/chunk'), { method: 'POST', body: {} });
    await request(meetingPath(meetingId, '/rag/embed'), { method: 'POST', body: {} });
  },
};
