-- Transcript cleaning used port 11434 whenever no endpoint was configured;
-- that default is now 53001. Users who already have cleaned transcripts keep
-- 11434, now written explicitly. Nothing else changes.
UPDATE settings
SET ollamaEndpoint = 'http://localhost:11434'
WHERE id = '1'
  AND (ollamaEndpoint IS NULL OR ollamaEndpoint = '')
  AND EXISTS (SELECT 1 FROM transcripts WHERE cleaned_text IS NOT NULL);
