-- Key-value store of user preferences and custom prompts, kept apart from the
-- provider configuration in settings.
CREATE TABLE user_preferences (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX idx_user_preferences_key ON user_preferences(key);

-- Every update ends with updated_at at the current time. The trigger's own
-- UPDATE does not fire it again: recursive triggers are off.
CREATE TRIGGER update_user_preferences_timestamp
AFTER UPDATE ON user_preferences
FOR EACH ROW
BEGIN
    UPDATE user_preferences SET updated_at = CURRENT_TIMESTAMP WHERE key = NEW.key;
END;
