// Transcript cleaning: its configuration, batches of segments, one segment's
// cleaned text and the re-cleaning of a meeting, cloud first with the core's
// own commands as the fallback. A batch without a meeting stays on the device.
import { invoke } from '../bridge';
import type { CleaningConfig } from '../commands/recordingSettings';
import { request } from './cloudClient';
import { asRecord, cloudThenLocal, meetingPath, type Raw } from './servicePattern';

const SERVICE = 'HybridCleaningService';
const CONFIG_PATH = '/transcript-cleaning/config';
const PROVIDER = 'claude';
const BATCH_MODEL = 'claude-3-5-haiku';

export type { CleaningConfig };

export interface CleaningSegment {
  index: number;
  text: string;
}

export interface CleanedSegment {
  index: number;
  cleaned_text: string;
}

export interface CleanBatchRequest {
  segments: CleaningSegment[];
  dictionary?: string[];
  priorContext?: string | null;
  language?: string | null;
  systemPrompt?: string | null;
  modelName?: string | null;
}

const num = (value: unknown, fallback = 0) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

/** A stored configuration, from either store: no dictionary is an empty list, no context prompt empty text. */
export function toCleaningConfig(value: unknown): CleaningConfig {
  const raw = asRecord(value);
  return {
    enabled: raw.enabled === true,
    model_name: typeof raw.model_name === 'string' ? raw.model_name : '',
    batch_size: num(raw.batch_size),
    batch_timeout_seconds: num(raw.batch_timeout_seconds),
    dictionary: Array.isArray(raw.dictionary) ? raw.dictionary.filter((line): line is string => typeof line === 'string') : [],
    context_prompt: typeof raw.context_prompt === 'string' ? raw.context_prompt : '',
  };
}

/** What the cloud receives for a batch (the cloud always cleans with its own provider). */
export function cleanBatchBody(batch: CleanBatchRequest) {
  return {
    segments: batch.segments,
    dictionary: batch.dictionary ?? [],
    prior_context: batch.priorContext ?? null,
    language: batch.language ?? null,
    custom_system_prompt: batch.systemPrompt ?? null,
    model_provider: PROVIDER,
    model_name: batch.modelName || BATCH_MODEL,
  };
}

const toCleaned = (value: unknown): CleanedSegment[] =>
  (Array.isArray(value) ? value : []).map((entry) => {
    const raw = asRecord(entry);
    return { index: num(raw.index), cleaned_text: typeof raw.cleaned_text === 'string' ? raw.cleaned_text : '' };
  });

function nativeBatch(batch: CleanBatchRequest, meetingId: string | null): Promise<CleanedSegment[]> {
  const req: Raw = { segments: batch.segments };
  if (batch.dictionary) req.dictionary = batch.dictionary;
  if (batch.priorContext != null) req.prior_context = batch.priorContext;
  if (batch.modelName) req.model_name = batch.modelName;
  if (batch.systemPrompt != null) req.system_prompt = batch.systemPrompt;
  if (batch.language != null) req.language = batch.language;
  return invoke<unknown>('api_clean_transcript_batch', { request: req, meetingId }).then(toCleaned);
}

export const HybridCleaningService = {
  config: (): Promise<CleaningConfig> =>
    cloudThenLocal(
      SERVICE,
      async () => toCleaningConfig(await request(CONFIG_PATH)),
      async () => toCleaningConfig(await invoke('api_get_cleaning_config')),
      'get config',
    ),

  saveConfig: (config: CleaningConfig): Promise<void> =>
    cloudThenLocal(
      SERVICE,
      async () => {
        await request(CONFIG_PATH, {
          method: 'PUT',
          body: {
            enabled: config.enabled,
            model_provider: PROVIDER,
            model_name: config.model_name,
            batch_size: config.batch_size,
            batch_timeout_seconds: config.batch_timeout_seconds,
            dictionary: config.dictionary,
            context_prompt: config.context_prompt,
          },
        });
      },
      async () => {
        await invoke('api_save_cleaning_config', { configData: config });
      },
      'save config',
    ),

  cleanBatch: (batch: CleanBatchRequest, meetingId: string | null = null): Promise<CleanedSegment[]> => {
    if (!meetingId) return nativeBatch(batch, null);
    return cloudThenLocal(
      SERVICE,
      async () => {
        const answer = asRecord(await request(meetingPath(meetingId, '/transcript/clean'), { method: 'POST', body: cleanBatchBody(batch) }));
        return toCleaned(answer.cleaned_segments);
      },
      () => nativeBatch(batch, meetingId),
      'clean batch',
    );
  },

  updateCleanedText: (meetingId: string, sequenceId: number, cleanedText: string): Promise<void> =>
    cloudThenLocal(
      SERVICE,
      async () => {
        await request(meetingPath(meetingId, `/transcript/segments/${encodeURIComponent(String(sequenceId))}`), {
          method: 'PATCH',
          body: { cleaned_text: cleanedText },
        });
      },
      async () => {
        await invoke('api_update_transcript_cleaned_text', { meetingId, sequenceId, cleanedText });
      },
      'update cleaned text',
    ),

  /** Cleans a meeting's stored transcript again; answers how many segments changed. */
  recleanMeeting: (meetingId: string, language: string | null = null): Promise<number> =>
    cloudThenLocal(
      SERVICE,
      async () => num(asRecord(await request(meetingPath(meetingId, '/transcript/reclean'), { method: 'POST', body: {} })).segments_updated),
      async () => num(await invoke('api_reclean_meeting', { meetingId, language })),
      'reclean meeting',
    ),
};
