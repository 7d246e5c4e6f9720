-- Position of a segment in its meeting. The unique index keeps a retried
-- insert from duplicating a segment; NULLs never collide.
ALTER TABLE transcripts ADD COLUMN sequence_id INTEGER;

CREATE UNIQUE INDEX idx_transcripts_meeting_sequence ON transcripts(meeting_id, sequence_id);
