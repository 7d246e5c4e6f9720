-- Compared by the last-write-wins upsert of sync. Existing segments take their
-- own time, so a later cloud row wins over them.
ALTER TABLE transcripts ADD COLUMN updated_at TEXT;

UPDATE transcripts SET updated_at = COALESCE(timestamp, datetime('now')) WHERE updated_at IS NULL;
