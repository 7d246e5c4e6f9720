-- Durable intent of the automatic summary: NULL → 'requested' → 'running' →
-- 'completed' or 'failed'.
ALTER TABLE meetings ADD COLUMN auto_summary_state TEXT DEFAULT NULL;
