-- Folders are deleted softly, so the deletion travels through sync and the
-- cascade to classes never fires.
ALTER TABLE folders ADD COLUMN deleted_at TEXT;

CREATE INDEX idx_folders_deleted_at ON folders(deleted_at) WHERE deleted_at IS NOT NULL;
