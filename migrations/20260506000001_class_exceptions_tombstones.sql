ALTER TABLE class_exceptions ADD COLUMN deleted_at TEXT;

CREATE INDEX idx_class_exceptions_deleted_at ON class_exceptions(deleted_at) WHERE deleted_at IS NOT NULL;
