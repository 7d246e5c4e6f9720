-- idx_meeting_chunks_order (meeting_id, chunk_index) already serves lookups by
-- meeting_id alone.
DROP INDEX IF EXISTS idx_meeting_chunks_meeting_id;
