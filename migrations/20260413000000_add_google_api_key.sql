-- Key of the timetable-image request.
ALTER TABLE settings ADD COLUMN googleApiKey TEXT;
