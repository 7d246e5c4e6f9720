// School-mode classes over library folders: `classes` (one class per
// folder), `class_exceptions` (a cancelled or moved occurrence) and
// `class_alarm_log` (each fired alarm once, so it never fires twice).
// Classes and exceptions are deleted softly; the alarm log is append-only.
//
// Stateless; errors are the access layer's, apart from the uniqueness
// failure of create_class. Log target: app_lib::database::repositories::class.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "database/models.hpp"
#include "database/models_json.hpp"
#include "database/sql/pool.hpp"
#include "records/command_args.hpp"

namespace velmaris::database::repositories {

struct ClassRecord {
    std::string id;
    std::string folder_id;
    std::string name;
    std::optional<std::string> instructor;
    std::optional<std::string> location;
    std::optional<std::string> color;
    std::string starts_on;  // YYYY-MM-DD
    std::string ends_on;
    std::string weekly_slots;  // the stored JSON text, written into JSON as a string
    std::int32_t reminder_minutes_before = 10;
    DateTimeUtc created_at;
    DateTimeUtc updated_at;
    std::optional<std::string> course_id;
    std::optional<std::string> instructor_id;
    std::optional<std::string> term_id;
    std::optional<std::string> school_id;
    std::optional<DateTimeUtc> deleted_at;
    friend bool operator==(const ClassRecord&, const ClassRecord&) = default;
};

struct ClassExceptionRecord {
    std::string id;
    std::string class_id;
    std::string original_date;
    std::int32_t slot_index = 0;
    std::string kind;  // "cancel" or "reschedule"
    std::optional<std::string> new_date;
    std::optional<std::string> new_start;  // HH:MM
    std::optional<std::string> new_end;
    std::optional<std::string> new_location;
    std::optional<std::string> reason;
    DateTimeUtc created_at;
    std::optional<DateTimeUtc> updated_at;
    std::optional<std::string> deleted_at;  // the stored text
    friend bool operator==(const ClassExceptionRecord&, const ClassExceptionRecord&) = default;
};

struct ClassAlarmRecord {
    std::string id;
    std::string class_id;
    std::string occurrence_date;
    std::string alarm_kind;  // "reminder" or "start"
    DateTimeUtc fired_at;
    friend bool operator==(const ClassAlarmRecord&, const ClassAlarmRecord&) = default;
};

// A changed occurrence: the class, the date it was planned for and which of
// its weekly slots.
struct Occurrence {
    std::string class_id;
    std::string original_date;
    std::int32_t slot_index = 0;
};

// Where a rescheduled occurrence goes (each part optional) and why.
struct OccurrenceChange {
    std::optional<std::string> new_date;
    std::optional<std::string> new_start;
    std::optional<std::string> new_end;
    std::optional<std::string> new_location;
    std::optional<std::string> reason;
};

struct ClassRepository {
    // A new class for the folder `folder_id` (the payload's own folder id is
    // not read: the caller settles which folder the class gets). A folder
    // that already has a class (deleted ones included) fails with the
    // invalid-data error "A class already exists for this folder".
    static sql::Result<ClassRecord> create_class(const sql::Pool& pool, std::string_view folder_id,
                                                 const records::CreateClassPayload& values);
    // Live classes by start date, then name.
    static sql::Result<std::vector<ClassRecord>> list_classes(const sql::Pool& pool);
    // Every class, deleted ones included (the sync listing), by start date, then name.
    static sql::Result<std::vector<ClassRecord>> list_all_classes(const sql::Pool& pool);
    // Deleted classes included.
    static sql::Result<std::optional<ClassRecord>> get_class(const sql::Pool& pool, std::string_view id);
    // Whether the meeting carries the tag of a live folder owned by a live class.
    static sql::Result<bool> is_class_meeting(const sql::Pool& pool, std::string_view meeting_id);
    // Applies the given changes (and a fresh `updated_at`): an absent member
    // is left alone, a null one clears its nullable column. Without any
    // change it runs nothing and answers false. Deleted classes can be
    // changed too.
    static sql::Result<bool> update_class(const sql::Pool& pool, std::string_view id,
                                          const records::UpdateClassPayload& changes);
    // False when no live class has the id.
    static sql::Result<bool> soft_delete_class(const sql::Pool& pool, std::string_view id);

    // Live exceptions of the class by original date.
    static sql::Result<std::vector<ClassExceptionRecord>> list_exceptions(const sql::Pool& pool,
                                                                          std::string_view class_id);
    // Every exception of the class, removed ones included (the sync listing).
    static sql::Result<std::vector<ClassExceptionRecord>> list_all_exceptions(const sql::Pool& pool,
                                                                              std::string_view class_id);
    // Replaces every exception of the occurrence (live or deleted) with a new
    // row, in one transaction.
    static sql::Result<ClassExceptionRecord> upsert_exception(const sql::Pool& pool, const Occurrence& occurrence,
                                                              std::string_view kind, const OccurrenceChange& change);
    static sql::Result<ClassExceptionRecord> cancel_occurrence(const sql::Pool& pool, const Occurrence& occurrence,
                                                               const std::optional<std::string>& reason);
    static sql::Result<ClassExceptionRecord> reschedule_occurrence(const sql::Pool& pool, const Occurrence& occurrence,
                                                                   const OccurrenceChange& change);
    // False when no live exception has the id.
    static sql::Result<bool> remove_exception(const sql::Pool& pool, std::string_view exception_id);

    // Records the alarm once: a second call for the same class, date and
    // kind stores nothing and answers the first row.
    static sql::Result<ClassAlarmRecord> record_alarm_fired(const sql::Pool& pool, std::string_view class_id,
                                                            std::string_view occurrence_date,
                                                            std::string_view alarm_kind);
    // The whole alarm log, oldest first.
    static sql::Result<std::vector<ClassAlarmRecord>> list_alarms(const sql::Pool& pool);
    static sql::Result<bool> has_alarm_fired(const sql::Pool& pool, std::string_view class_id,
                                             std::string_view occurrence_date, std::string_view alarm_kind);
};

}  // namespace velmaris::database::repositories

VEL_DESCRIBE_RECORD(velmaris::database::repositories::ClassRecord, "ClassRecord", required("id", &S::id),
                    required("folder_id", &S::folder_id), required("name", &S::name),
                    optional("instructor", &S::instructor), optional("location", &S::location),
                    optional("color", &S::color), required("starts_on", &S::starts_on),
                    required("ends_on", &S::ends_on), required("weekly_slots", &S::weekly_slots),
                    required("reminder_minutes_before", &S::reminder_minutes_before),
                    required("created_at", &S::created_at), required("updated_at", &S::updated_at),
                    optional("course_id", &S::course_id), optional("instructor_id", &S::instructor_id),
                    optional("term_id", &S::term_id), optional("school_id", &S::school_id),
                    optional("deleted_at", &S::deleted_at));
VEL_DESCRIBE_RECORD(velmaris::database::repositories::ClassExceptionRecord, "ClassExceptionRecord",
                    required("id", &S::id), required("class_id", &S::class_id),
                    required("original_date", &S::original_date), required("slot_index", &S::slot_index),
                    required("kind", &S::kind), optional("new_date", &S::new_date),
                    optional("new_start", &S::new_start), optional("new_end", &S::new_end),
                    optional("new_location", &S::new_location), optional("reason", &S::reason),
                    required("created_at", &S::created_at), optional("updated_at", &S::updated_at),
                    optional("deleted_at", &S::deleted_at));
VEL_DESCRIBE_RECORD(velmaris::database::repositories::ClassAlarmRecord, "ClassAlarmRecord", required("id", &S::id),
                    required("class_id", &S::class_id), required("occurrence_date", &S::occurrence_date),
                    required("alarm_kind", &S::alarm_kind), required("fired_at", &S::fired_at));
