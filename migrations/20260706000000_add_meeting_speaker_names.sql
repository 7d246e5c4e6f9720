-- JSON object from raw speaker labels to the names the user chose, e.g.
-- {"A": "Zoë"}; NULL when no speaker has a chosen name.
ALTER TABLE meetings ADD COLUMN speaker_names TEXT;
