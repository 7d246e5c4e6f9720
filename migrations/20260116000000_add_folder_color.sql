ALTER TABLE folders ADD COLUMN color TEXT DEFAULT 'amber';
