-- Adds openRouterApiKey right after ollamaApiKey. SQLite cannot insert a
-- column in the middle of a table, so settings is rebuilt.
-- The PRAGMA lines have no effect inside the migration's transaction; nothing
-- refers to settings, so the rebuild does not need them.
PRAGMA foreign_keys=off;

CREATE TABLE settings_new (
    id TEXT PRIMARY KEY,
    provider TEXT NOT NULL,
    model TEXT NOT NULL,
    whisperModel TEXT NOT NULL,
    groqApiKey TEXT,
    openaiApiKey TEXT,
    anthropicApiKey TEXT,
    ollamaApiKey TEXT,
    openRouterApiKey TEXT
);

-- Copies by position: at this version settings has exactly the eight columns
-- of the initial schema.
INSERT INTO settings_new SELECT *, NULL FROM settings;

DROP TABLE settings;
ALTER TABLE settings_new RENAME TO settings;

PRAGMA foreign_keys=on;
