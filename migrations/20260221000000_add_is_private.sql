-- 1: processing after the recording stays on this device. Meetings that exist
-- already become private.
ALTER TABLE meetings ADD COLUMN is_private BOOLEAN NOT NULL DEFAULT 1;
