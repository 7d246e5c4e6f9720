-- Once the user has set a title, a generated title never replaces it.
ALTER TABLE meetings ADD COLUMN title_user_set BOOLEAN NOT NULL DEFAULT FALSE;
