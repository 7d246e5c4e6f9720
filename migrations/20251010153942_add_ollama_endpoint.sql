-- Address of the local model server; NULL or empty means the built-in default.
ALTER TABLE settings ADD COLUMN ollamaEndpoint TEXT;
