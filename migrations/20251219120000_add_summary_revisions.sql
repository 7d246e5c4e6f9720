-- revision lets auto-saves of a summary detect a conflicting write.
ALTER TABLE summary_processes ADD COLUMN revision INTEGER NOT NULL DEFAULT 1;

-- History of a meeting's summary; AUTOINCREMENT so an id is never reused.
CREATE TABLE summary_revisions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    meeting_id TEXT NOT NULL,
    revision INTEGER NOT NULL,
    content TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (meeting_id) REFERENCES meetings(id) ON DELETE CASCADE,
    UNIQUE (meeting_id, revision)
);

CREATE INDEX idx_summary_revisions_meeting_id ON summary_revisions(meeting_id);
CREATE INDEX idx_summary_revisions_created_at ON summary_revisions(created_at DESC);
