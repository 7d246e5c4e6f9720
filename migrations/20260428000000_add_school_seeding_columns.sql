-- Catalogue columns of schools: duplicates point at their canonical row
-- (merged_into_id), aliases is a JSON array in any language, name_romanized
-- serves typing a CJK name in Latin letters (e.g. 東京大学 → Tokyo Daigaku).
ALTER TABLE schools ADD COLUMN merged_into_id TEXT;
ALTER TABLE schools ADD COLUMN type TEXT;
ALTER TABLE schools ADD COLUMN aliases TEXT;
ALTER TABLE schools ADD COLUMN name_romanized TEXT;
ALTER TABLE schools ADD COLUMN created_by_user_id TEXT;
ALTER TABLE schools ADD COLUMN verified_at TEXT;
ALTER TABLE schools ADD COLUMN source TEXT;
ALTER TABLE schools ADD COLUMN wikidata_qid TEXT;
ALTER TABLE schools ADD COLUMN ror_id TEXT;
ALTER TABLE schools ADD COLUMN ipeds_unitid TEXT;
ALTER TABLE schools ADD COLUMN nces_school_id TEXT;
ALTER TABLE schools ADD COLUMN ukprn TEXT;
ALTER TABLE schools ADD COLUMN gias_urn TEXT;
ALTER TABLE schools ADD COLUMN hk_srn TEXT;
ALTER TABLE schools ADD COLUMN mext_code TEXT;
ALTER TABLE schools ADD COLUMN aishe_id TEXT;
ALTER TABLE schools ADD COLUMN lat REAL;
ALTER TABLE schools ADD COLUMN lng REAL;

ALTER TABLE classes ADD COLUMN school_id TEXT;

CREATE INDEX idx_schools_merged_into ON schools(merged_into_id) WHERE merged_into_id IS NOT NULL;
CREATE INDEX idx_schools_type ON schools(type) WHERE type IS NOT NULL;
CREATE INDEX idx_schools_source ON schools(source) WHERE source IS NOT NULL;
CREATE INDEX idx_schools_verified_at ON schools(verified_at) WHERE verified_at IS NOT NULL;
CREATE INDEX idx_schools_name_romanized ON schools(name_romanized) WHERE name_romanized IS NOT NULL;

-- At most one row per external identifier; any number of rows without one.
CREATE UNIQUE INDEX idx_schools_wikidata_qid_unique ON schools(wikidata_qid) WHERE wikidata_qid IS NOT NULL;
CREATE UNIQUE INDEX idx_schools_ror_id_unique ON schools(ror_id) WHERE ror_id IS NOT NULL;
CREATE UNIQUE INDEX idx_schools_ipeds_unitid_unique ON schools(ipeds_unitid) WHERE ipeds_unitid IS NOT NULL;
CREATE UNIQUE INDEX idx_schools_nces_school_id_unique ON schools(nces_school_id) WHERE nces_school_id IS NOT NULL;
CREATE UNIQUE INDEX idx_schools_ukprn_unique ON schools(ukprn) WHERE ukprn IS NOT NULL;
CREATE UNIQUE INDEX idx_schools_gias_urn_unique ON schools(gias_urn) WHERE gias_urn IS NOT NULL;
CREATE UNIQUE INDEX idx_schools_hk_srn_unique ON schools(hk_srn) WHERE hk_srn IS NOT NULL;
CREATE UNIQUE INDEX idx_schools_mext_code_unique ON schools(mext_code) WHERE mext_code IS NOT NULL;
CREATE UNIQUE INDEX idx_schools_aishe_id_unique ON schools(aishe_id) WHERE aishe_id IS NOT NULL;

CREATE INDEX idx_classes_school_id ON classes(school_id) WHERE school_id IS NOT NULL;

-- Audit trail of merges. No ON DELETE action: a school named in a merge
-- cannot be deleted while foreign keys are enforced.
CREATE TABLE school_merges (
    id TEXT PRIMARY KEY,
    merged_from_id TEXT NOT NULL,
    merged_into_id TEXT NOT NULL,
    merged_at TEXT NOT NULL,
    merged_by_user_id TEXT,
    reason TEXT,
    FOREIGN KEY (merged_from_id) REFERENCES schools(id),
    FOREIGN KEY (merged_into_id) REFERENCES schools(id)
);

CREATE INDEX idx_school_merges_from ON school_merges(merged_from_id);
CREATE INDEX idx_school_merges_into ON school_merges(merged_into_id);
