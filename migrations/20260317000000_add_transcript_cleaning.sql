-- The cleaned text sits beside the raw one, which cleaning never overwrites.
ALTER TABLE transcripts ADD COLUMN cleaned_text TEXT;

-- Singleton row '1', written by its owner on first save; none is inserted here.
CREATE TABLE cleaning_config (
    id TEXT PRIMARY KEY DEFAULT '1',
    enabled INTEGER NOT NULL DEFAULT 1,
    model_name TEXT NOT NULL DEFAULT 'llama3.2:latest',
    batch_size INTEGER NOT NULL DEFAULT 5,
    batch_timeout_seconds INTEGER NOT NULL DEFAULT 15,
    dictionary_json TEXT NOT NULL DEFAULT '[]',
    context_prompt TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
