// Meeting, summary, template and action-item commands of the native core as
// the meeting page and the dashboard use them. Shapes follow what the core
// answers (snake_case where it writes snake_case).
import { invoke } from '../bridge';

export interface MeetingTranscriptRecord {
  id: string;
  text: string;
  timestamp: string;
  audio_start_time?: number | null;
  audio_end_time?: number | null;
  duration?: number | null;
  speaker_id?: string | null;
  cleaned_text?: string | null;
  sequence_id?: number | null;
  confidence?: number | null;
}

export interface MeetingDetails {
  id: string;
  title: string;
  created_at: string;
  updated_at: string;
  transcripts: MeetingTranscriptRecord[];
  tags?: string | null;
  title_user_set: boolean;
  template_id?: string | null;
  is_private: boolean;
  transcription_mode?: string | null;
  speaker_names?: Record<string, string> | null;
  folder_path?: string;
}

export interface SummaryStatus {
  status: string;
  meetingName: string | null;
  meeting_id: string;
  data: unknown;
  error: string | null;
  revision: number;
  autoSummaryState: string | null;
}

export interface TemplateEntry {
  id: string;
  name: string;
  description?: string;
  is_builtin?: boolean;
  is_favorite?: boolean;
  created_at?: string;
}

export interface ActionItemRecord {
  id: string;
  meeting_id: string | null;
  text: string;
  is_completed: boolean;
  priority: string;
  created_at: string;
  due_date: string | null;
}

export interface ModelConfig {
  provider: string;
  model: string;
  whisperModel: string;
  apiKey?: string | null;
  ollamaEndpoint?: string | null;
}

export const getMeeting = (meetingId: string) => invoke<MeetingDetails>('api_get_meeting', { meetingId });
export const getSummary = (meetingId: string) => invoke<SummaryStatus>('api_get_summary', { meetingId });
export const saveMeetingTitle = (meetingId: string, title: string) =>
  invoke<null>('api_save_meeting_title', { meetingId, title });
export const deleteMeeting = (meetingId: string) => invoke<null>('api_delete_meeting', { meetingId });
export const openMeetingFolder = (meetingId: string) => invoke<null>('open_meeting_folder', { meetingId });
export const setSpeakerNames = (meetingId: string, names: Record<string, string | null>) =>
  invoke<Record<string, string> | null>('api_set_speaker_names', { meetingId, speakerNames: names });

export const saveMeetingSummary = (meetingId: string, summary: unknown) =>
  invoke<{ revision: number }>('api_save_meeting_summary', { meetingId, summary, baseRevision: 0 });
export const savePreRegenerationSnapshot = (meetingId: string, markdown?: string, summaryJson?: unknown) =>
  invoke<unknown>(
    'api_save_pre_regeneration_snapshot',
    markdown !== undefined && summaryJson !== undefined ? { meetingId, markdown, summaryJson } : { meetingId },
  );
export const getPreviousSummaryRevision = (meetingId: string) =>
  invoke<{ available: boolean; content?: unknown }>('api_get_previous_summary_revision', { meetingId });

export interface ProcessTranscriptArgs {
  meetingId: string;
  text: string;
  model: string;
  modelName: string;
  customPrompt: string;
  templateId: string;
  userNotesMarkdown: string;
}
export const processTranscript = (args: ProcessTranscriptArgs) =>
  invoke<{ message: string; process_id: string }>('api_process_transcript', { ...args });

export const getUserNotes = (meetingId: string) =>
  invoke<{ exists: boolean; content_json: unknown; updated_at: string | null }>('api_get_user_notes', { meetingId });
export const saveUserNotes = (meetingId: string, contentJson: unknown) =>
  invoke<{ updated_at: string }>('api_save_user_notes', { meetingId, contentJson });

export const getModelConfig = () => invoke<ModelConfig | null>('api_get_model_config');
export const listTemplates = () => invoke<TemplateEntry[]>('template_list_all');
export const getMeetingTemplate = (meetingId: string) => invoke<string | null>('get_meeting_template', { meetingId });
export const setMeetingTemplate = (meetingId: string, templateId: string) =>
  invoke<null>('set_meeting_template', { meetingId, templateId });

export const actionItemsForMeeting = (meetingId: string) =>
  invoke<ActionItemRecord[]>('action_items_get_by_meeting', { meetingId });
export const allActionItems = () => invoke<ActionItemRecord[]>('action_items_get_all');
export const openActionItemCount = () => invoke<number>('action_items_get_open_count');
export const addActionItem = (meetingId: string, text: string) =>
  invoke<ActionItemRecord>('action_items_add', { meetingId, text });
export const toggleActionItem = (itemId: string) => invoke<unknown>('action_items_toggle_completed', { itemId });
export const deleteActionItem = (itemId: string) => invoke<unknown>('action_items_delete', { itemId });
export const scanActionItems = (meetingId: string) => invoke<unknown>('action_items_scan', { meetingId });
export const acceptReviewedActionItems = (meetingId: string, itemsToKeep: string[], reviewItemIds: string[]) =>
  invoke<null>('action_items_accept_reviewed', { meetingId, itemsToKeep, reviewItemIds });
export const setActionItemPriority = (itemId: string, priority: string) => invoke<null>('action_items_set_priority', { itemId, priority });
export const setTemplateFavorite = (templateId: string, isFavorite: boolean) =>
  invoke<null>('template_set_favorite', { templateId, isFavorite });
