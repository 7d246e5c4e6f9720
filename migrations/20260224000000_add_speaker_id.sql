-- Raw speaker label of a segment: a channel label or a diarisation letter.
ALTER TABLE transcripts ADD COLUMN speaker_id TEXT;
