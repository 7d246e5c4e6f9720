ALTER TABLE transcripts ADD COLUMN word_timestamps TEXT;
