ALTER TABLE templates ADD COLUMN is_favorite BOOLEAN DEFAULT 0;

CREATE INDEX idx_templates_favorite ON templates(is_favorite);
