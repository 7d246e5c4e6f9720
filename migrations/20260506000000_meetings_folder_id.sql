-- The meeting's folder in the cloud folder model; no constraint, since pulled
-- meetings may name a folder that has not arrived yet.
ALTER TABLE meetings ADD COLUMN folder_id TEXT;

CREATE INDEX idx_meetings_folder_id ON meetings(folder_id);
