-- 'cloud' or 'local'; NULL for meetings recorded before this column.
ALTER TABLE meetings ADD COLUMN transcription_mode TEXT;
