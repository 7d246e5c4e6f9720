-- School mode: a class is one folder with a timetable. weekly_slots is a JSON
-- array of {weekday, start, end}; exceptions cancel or move one occurrence.
CREATE TABLE classes (
    id TEXT PRIMARY KEY,
    folder_id TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    instructor TEXT,
    location TEXT,
    color TEXT,
    starts_on TEXT NOT NULL,
    ends_on TEXT NOT NULL,
    weekly_slots TEXT NOT NULL,
    reminder_minutes_before INTEGER NOT NULL DEFAULT 10,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (folder_id) REFERENCES folders(id) ON DELETE CASCADE
);

CREATE INDEX idx_classes_folder_id ON classes(folder_id);
CREATE INDEX idx_classes_dates ON classes(starts_on, ends_on);

CREATE TABLE class_exceptions (
    id TEXT PRIMARY KEY,
    class_id TEXT NOT NULL,
    original_date TEXT NOT NULL,
    slot_index INTEGER NOT NULL,
    kind TEXT NOT NULL,
    new_date TEXT,
    new_start TEXT,
    new_end TEXT,
    new_location TEXT,
    reason TEXT,
    created_at TEXT NOT NULL,
    FOREIGN KEY (class_id) REFERENCES classes(id) ON DELETE CASCADE,
    UNIQUE (class_id, original_date, slot_index)
);

CREATE INDEX idx_class_exceptions_class_id ON class_exceptions(class_id);

-- Alarms that have fired, so that none fires twice, also across restarts.
CREATE TABLE class_alarm_log (
    id TEXT PRIMARY KEY,
    class_id TEXT NOT NULL,
    occurrence_date TEXT NOT NULL,
    alarm_kind TEXT NOT NULL,
    fired_at TEXT NOT NULL,
    FOREIGN KEY (class_id) REFERENCES classes(id) ON DELETE CASCADE,
    UNIQUE (class_id, occurrence_date, alarm_kind)
);

CREATE INDEX idx_class_alarm_log_lookup ON class_alarm_log(class_id, occurrence_date, alarm_kind);
