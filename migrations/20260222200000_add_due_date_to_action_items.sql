-- YYYY-MM-DD, meaning the end of that day; NULL: no due date.
ALTER TABLE action_items ADD COLUMN due_date TEXT;

CREATE INDEX idx_action_items_due_date ON action_items(due_date);
