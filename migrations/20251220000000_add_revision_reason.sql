-- Why a snapshot was taken: 'auto_save', 'pre_regeneration' or
-- 'pre_chat_modification'. Undo looks for the latest 'pre_regeneration'.
ALTER TABLE summary_revisions ADD COLUMN reason TEXT DEFAULT 'auto_save';

CREATE INDEX idx_summary_revisions_reason ON summary_revisions(meeting_id, reason, created_at DESC);
