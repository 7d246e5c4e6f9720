-- The meeting list sorts by creation time; transcripts and summaries are read
-- by meeting.
CREATE INDEX idx_meetings_created_at ON meetings(created_at DESC);
CREATE INDEX idx_transcripts_meeting_id ON transcripts(meeting_id);
CREATE INDEX idx_summary_processes_meeting_id ON summary_processes(meeting_id);
