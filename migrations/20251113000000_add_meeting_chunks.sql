-- Text pieces of a meeting for retrieval, one per position.
CREATE TABLE meeting_chunks (
    id TEXT PRIMARY KEY,
    meeting_id TEXT NOT NULL,
    chunk_index INTEGER NOT NULL,
    text_content TEXT NOT NULL,
    embedding BLOB,
    metadata TEXT,
    created_at TEXT NOT NULL,
    FOREIGN KEY (meeting_id) REFERENCES meetings(id) ON DELETE CASCADE,
    UNIQUE (meeting_id, chunk_index)
);

CREATE INDEX idx_meeting_chunks_meeting_id ON meeting_chunks(meeting_id);
CREATE INDEX idx_meeting_chunks_order ON meeting_chunks(meeting_id, chunk_index);
