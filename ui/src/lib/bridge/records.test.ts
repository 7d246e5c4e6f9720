import { describe, expect, it } from 'vitest';
import { toDashboardStats, toFolder, toMeetingListEntry, toTranscriptSegment } from './records';

describe('page records', () => {
  it('fills the documented defaults of a meeting list entry', () => {
    expect(toMeetingListEntry({ id: 'm-1', title: 'Standup' })).toEqual({
      id: 'm-1',
      title: 'Standup',
      createdAt: '',
      durationSeconds: undefined,
      status: undefined,
      autoSummaryState: undefined,
      transcriptCount: 0,
      isPrivate: true,
      transcriptionMode: undefined,
    });
  });

  it('maps snake_case fields to camelCase', () => {
    expect(
      toMeetingListEntry({
        id: 'm-2',
        title: 'Review',
        created_at: '2025-01-02T10:00:00Z',
        duration_seconds: 125.5,
        status: 'completed',
        auto_summary_state: 'running',
        transcript_count: 12,
        is_private: false,
        transcription_mode: 'cloud',
      }),
    ).toMatchObject({ createdAt: '2025-01-02T10:00:00Z', durationSeconds: 125.5, transcriptCount: 12, isPrivate: false });
    expect(
      toTranscriptSegment({ id: 's', text: 'Hi', timestamp: '10:00', audio_start_time: 1.5, speaker_id: 'SPEAKER_00', sequence_id: 3 }),
    ).toMatchObject({ audioStartTime: 1.5, speakerId: 'SPEAKER_00', sequenceId: 3, cleanedText: undefined });
    expect(toFolder({ id: 'f', name: 'Work', meeting_count: 4, created_at: 'c', updated_at: 'u' })).toMatchObject({
      meetingCount: 4,
      createdAt: 'c',
      updatedAt: 'u',
      position: 0,
    });
    expect(toDashboardStats({ total_meetings: 3, recording_hours_this_week: 0.5 })).toEqual({
      totalMeetings: 3,
      meetingsThisWeek: 0,
      meetingsThisMonth: 0,
      totalRecordingHours: 0,
      recordingHoursThisWeek: 0.5,
      recordingHoursThisMonth: 0,
    });
  });
});
