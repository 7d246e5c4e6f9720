-- The user's own notes, at most one row per meeting. content_json is the
-- editor's block document.
CREATE TABLE user_notes (
    id TEXT PRIMARY KEY DEFAULT (lower(hex(randomblob(16)))),
    meeting_id TEXT NOT NULL UNIQUE,
    content_json TEXT NOT NULL DEFAULT '[]',
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (meeting_id) REFERENCES meetings(id) ON DELETE CASCADE
);

CREATE INDEX idx_user_notes_meeting_id ON user_notes(meeting_id);
