-- Folders the user sees. A meeting is in a folder when its tags array holds
-- the folder's tag.
CREATE TABLE folders (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    tag TEXT NOT NULL UNIQUE,
    position INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE INDEX idx_folders_position ON folders(position);

ALTER TABLE meetings ADD COLUMN tags TEXT DEFAULT '[]';
