// Retrieval and ask commands of the native core (indexing a meeting, asking about it).
import { invoke } from '../bridge';

export interface IndexStatus {
  isIndexed: boolean;
  hasChunks: boolean;
  hasEmbeddings: boolean;
  chunkCount: number;
}

export interface AskAnswer {
  content: string;
  responseType: string;
  confidence: string;
  modifiedNotes: string | null;
  isFullRewrite: boolean;
  clarifyOptions: { label: string; intent: string }[] | null;
  sourceChunks: { chunkId: string; chunkIndex: number; textContent: string; similarityScore: number }[];
  matchedRules: string[];
}

export const checkMeetingIndexed = (meetingId: string) => invoke<IndexStatus>('rag_check_meeting_indexed', { meetingId });
export const chunkMeeting = (meetingId: string) =>
  invoke<{ chunksCreated: number; meetingId: string }>('rag_chunk_meeting', { meetingId });
export const embedMeeting = (meetingId: string) =>
  invoke<{ successCount: number; failureCount: number; meetingId: string }>('rag_embed_meeting', { meetingId });
export const askVelm = (request: unknown) => invoke<AskAnswer>('ask_velm', { request });
