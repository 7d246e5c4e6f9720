-- The template chosen for a meeting; the automatic notes use it instead of
-- the standard one.
ALTER TABLE meetings ADD COLUMN template_id TEXT DEFAULT NULL;
