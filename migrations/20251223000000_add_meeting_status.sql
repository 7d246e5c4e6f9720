-- Lifecycle of a meeting; meetings that exist already are complete.
ALTER TABLE meetings ADD COLUMN status TEXT NOT NULL DEFAULT 'completed';
ALTER TABLE meetings ADD COLUMN processing_error TEXT;
