-- Standalone action items (no meeting): meeting_id becomes nullable, and
-- priority moves next to is_flagged. SQLite has no ALTER COLUMN, so the table
-- is rebuilt; the copy goes by column name because the column order changes.
CREATE TABLE action_items_new (
    id TEXT PRIMARY KEY,
    meeting_id TEXT,
    text TEXT NOT NULL,
    is_completed INTEGER NOT NULL DEFAULT 0,
    is_flagged INTEGER NOT NULL DEFAULT 0,
    priority TEXT NOT NULL DEFAULT 'medium',
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    completed_at TEXT,
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (meeting_id) REFERENCES meetings(id) ON DELETE CASCADE
);

INSERT INTO action_items_new (id, meeting_id, text, is_completed, is_flagged, priority, sort_order, created_at, completed_at, updated_at)
SELECT id, meeting_id, text, is_completed, is_flagged, priority, sort_order, created_at, completed_at, updated_at
FROM action_items;

-- The old table's two indexes go with it and are made again below.
DROP TABLE action_items;
ALTER TABLE action_items_new RENAME TO action_items;

CREATE INDEX idx_action_items_meeting_id ON action_items(meeting_id);
CREATE INDEX idx_action_items_open ON action_items(is_completed, created_at DESC);
