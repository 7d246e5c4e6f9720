/*
 * Stores school classes, their changed occurrences and their fired alarms through a shared pool of
 * SQL connections. Reads decode rows into records through decode_rows and decode_optional_row.
 * Writes bind values through pool.execute; partial updates go through the local ClassUpdate
 * builder, which collects SET clauses with their parameters and runs them as one UPDATE. Live
 * listings filter on `deleted_at IS NULL`, while the "all" listings and get_class also return
 * deleted rows. upsert_exception runs its delete and insert in one transaction, and alarms are
 * recorded by an ignoring insert followed by a read-back.
 */
#include "database/repositories/class.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "database/repositories/repository_support.hpp"
#include "database/repositories/row_record.hpp"

namespace velmaris::database::repositories {
namespace {

// Log target for the two messages create_class writes; no other function here logs.
constexpr std::string_view kTarget = "app_lib::database::repositories::class";

// The SET clauses of update_class: fixed texts only, in their fixed order,
// with the values bound beside them.
class ClassUpdate {
public:
    // An empty optional adds no clause, so the column keeps its value; this overload can't clear a
    // column.
    void set(std::string_view clause, const std::optional<std::string>& value) {
        if (value) add(clause, sql::to_param(*value));
    }
    // Same rule for integer columns: only a present value is written.
    void set(std::string_view clause, const std::optional<std::int32_t>& value) {
        if (value) add(clause, sql::to_param(*value));
    }
    // Three cases: absent adds nothing, null binds SQL NULL to clear the column, and a value binds
    // that value. For example, a null instructor gives "instructor = ?" bound to NULL.
    void set(std::string_view clause, const core::record::Tristate<std::string>& value) {
        if (value.is_absent()) return;
        add(clause, value.is_null() ? sql::Param::null() : sql::to_param(value.value()));
    }
    // Checked before run: run appends its own updated_at clause, so testing afterwards would never
    // give true.
    bool empty() const { return clauses_.empty(); }

    // The parameters go in placeholder order: each clause's value in the order set was called,
    // then updated_at, then the id for WHERE. With name and color set this builds "UPDATE classes
    // SET name = ?, color = ?, updated_at = ? WHERE id = ?" with four parameters. It answers the
    // number of rows changed.
    sql::Result<std::uint64_t> run(const sql::Pool& pool, std::string_view id) {
        add("updated_at = ?", to_param(DateTimeUtc::now()));
        params_.push_back(sql::to_param(id));
        const auto statement = fmt::format("UPDATE classes SET {} WHERE id = ?", fmt::join(clauses_, ", "));
        return pool.run_execute(statement, params_);
    }

private:
    // clauses_ and params_ grow together, so the i-th clause owns the i-th parameter. Clauses are
    // kept as views, so each text must outlive the builder; the literals update_class passes do.
    void add(std::string_view clause, sql::Param value) {
        clauses_.push_back(clause);
        params_.push_back(std::move(value));
    }
    std::vector<std::string_view> clauses_;
    std::vector<sql::Param> params_;
};

}  // namespace

// One `now` fills both time stamps, so the returned record matches the stored row without a
// read-back; deleted_at starts NULL.
sql::Result<ClassRecord> ClassRepository::create_class(const sql::Pool& pool, std::string_view folder_id,
                                                      const records::CreateClassPayload& values) {
    const auto now = DateTimeUtc::now();
    ClassRecord created{new_prefixed_id("class-"), std::string(folder_id), values.name, values.instructor,
                        values.location, values.color, values.starts_on, values.ends_on, values.weekly_slots,
                        values.reminder_minutes_before, now, now, values.course_id, values.instructor_id,
                        values.term_id, values.school_id, std::nullopt};
    auto inserted = pool.execute(
        "INSERT INTO classes (id, folder_id, name, instructor, location, color, starts_on, ends_on, weekly_slots, "
        "reminder_minutes_before, created_at, updated_at, course_id, instructor_id, term_id, school_id, deleted_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)",
        created.id, created.folder_id, created.name, created.instructor, created.location, created.color,
        created.starts_on, created.ends_on, created.weekly_slots, created.reminder_minutes_before, now, now,
        created.course_id, created.instructor_id, created.term_id, created.school_id);
    // Only a uniqueness failure, which means the folder already has a class, is logged and turned
    // into a protocol error with a fixed message. Any other error passes through unchanged.
    if (!inserted) {
        if (!is_unique_violation(inserted.error())) return sql::fail(std::move(inserted).error());
        core::log::error(kTarget, "A class is already attached to folder '{}'", folder_id);
        return sql::fail(sql::Error::protocol("A class already exists for this folder"));
    }
    core::log::info(kTarget, "Created class '{}' (id={}, folder={})", created.name, created.id, created.folder_id);
    return created;
}

// starts_on is YYYY-MM-DD text, so sorting it as text is chronological; name breaks ties on the
// same day.
sql::Result<std::vector<ClassRecord>> ClassRepository::list_classes(const sql::Pool& pool) {
    return decode_rows<ClassRecord>(
        pool.fetch_all("SELECT * FROM classes WHERE deleted_at IS NULL ORDER BY starts_on ASC, name ASC"));
}

// No deleted_at filter, so soft-deleted classes are listed too.
sql::Result<std::vector<ClassRecord>> ClassRepository::list_all_classes(const sql::Pool& pool) {
    return decode_rows<ClassRecord>(pool.fetch_all("SELECT * FROM classes ORDER BY starts_on ASC, name ASC"));
}

// Removed exceptions are included, unlike in list_exceptions.
sql::Result<std::vector<ClassExceptionRecord>> ClassRepository::list_all_exceptions(const sql::Pool& pool,
                                                                                   std::string_view class_id) {
    return decode_rows<ClassExceptionRecord>(pool.fetch_all(
        "SELECT * FROM class_exceptions WHERE class_id = ? ORDER BY original_date ASC", class_id));
}

// Every alarm of every class, in firing order.
sql::Result<std::vector<ClassAlarmRecord>> ClassRepository::list_alarms(const sql::Pool& pool) {
    return decode_rows<ClassAlarmRecord>(pool.fetch_all("SELECT * FROM class_alarm_log ORDER BY fired_at ASC"));
}

// No deleted_at filter: a soft-deleted class is still found.
sql::Result<std::optional<ClassRecord>> ClassRepository::get_class(const sql::Pool& pool, std::string_view id) {
    return decode_optional_row<ClassRecord>(pool.fetch_optional("SELECT * FROM classes WHERE id = ?", id));
}

// json_each expands the meeting's JSON tag array, and a meeting matches when one tag equals the
// tag of a live folder that a live class owns. A meeting with tags '["bio"]' is a class meeting
// when a live folder tagged "bio" has a live class. NULL tags never match, and LIMIT 1 stops at
// the first hit because only existence is answered.
sql::Result<bool> ClassRepository::is_class_meeting(const sql::Pool& pool, std::string_view meeting_id) {
    auto row = pool.fetch_optional(
        "SELECT 1 FROM meetings m JOIN folders f ON m.tags IS NOT NULL "
        "AND EXISTS (SELECT 1 FROM json_each(m.tags) WHERE value = f.tag) AND f.deleted_at IS NULL "
        "JOIN classes c ON c.folder_id = f.id AND c.deleted_at IS NULL WHERE m.id = ? LIMIT 1",
        meeting_id);
    if (!row) return sql::fail(std::move(row).error());
    return row->has_value();
}

// The order of these calls fixes the clause order. An empty change set answers false without
// touching the database. Otherwise the answer is true only when a row changed, so an unknown id
// gives false.
sql::Result<bool> ClassRepository::update_class(const sql::Pool& pool, std::string_view id,
                                                const records::UpdateClassPayload& changes) {
    ClassUpdate update;
    update.set("name = ?", changes.name);
    update.set("instructor = ?", changes.instructor);
    update.set("location = ?", changes.location);
    update.set("color = ?", changes.color);
    update.set("starts_on = ?", changes.starts_on);
    update.set("ends_on = ?", changes.ends_on);
    update.set("weekly_slots = ?", changes.weekly_slots);
    update.set("reminder_minutes_before = ?", changes.reminder_minutes_before);
    update.set("course_id = ?", changes.course_id);
    update.set("instructor_id = ?", changes.instructor_id);
    update.set("term_id = ?", changes.term_id);
    update.set("school_id = ?", changes.school_id);
    if (update.empty()) return false;
    auto changed = update.run(pool, id);
    if (!changed) return sql::fail(std::move(changed).error());
    return *changed > 0;
}

// The `deleted_at IS NULL` condition keeps the first deletion stamp: a second call changes nothing
// and answers false.
sql::Result<bool> ClassRepository::soft_delete_class(const sql::Pool& pool, std::string_view id) {
    const auto now = DateTimeUtc::now();
    auto changed = pool.execute(
        "UPDATE classes SET deleted_at = ?, updated_at = ? WHERE id = ? AND deleted_at IS NULL", now, now, id);
    if (!changed) return sql::fail(std::move(changed).error());
    return *changed > 0;
}

// Only exceptions not removed by remove_exception.
sql::Result<std::vector<ClassExceptionRecord>> ClassRepository::list_exceptions(const sql::Pool& pool,
                                                                                std::string_view class_id) {
    return decode_rows<ClassExceptionRecord>(pool.fetch_all(
        "SELECT * FROM class_exceptions WHERE class_id = ? AND deleted_at IS NULL ORDER BY original_date ASC",
        class_id));
}

// The record is built before the transaction so that the stored row and the answered record share
// the id and time stamps. The immediate transaction commits the delete and the insert together.
sql::Result<ClassExceptionRecord> ClassRepository::upsert_exception(const sql::Pool& pool,
                                                                    const Occurrence& occurrence,
                                                                    std::string_view kind,
                                                                    const OccurrenceChange& change) {
    const auto now = DateTimeUtc::now();
    ClassExceptionRecord created{new_prefixed_id("classexc-"), occurrence.class_id, occurrence.original_date,
                                 occurrence.slot_index, std::string(kind), change.new_date, change.new_start,
                                 change.new_end, change.new_location, change.reason, now, now, std::nullopt};
    auto transaction = pool.begin(sql::TransactionBehavior::Immediate);
    if (!transaction) return sql::fail(std::move(transaction).error());
    // A hard delete: the UNIQUE rule holds for deleted rows too.
    if (auto deleted = transaction->execute(
            "DELETE FROM class_exceptions WHERE class_id = ? AND original_date = ? AND slot_index = ?",
            occurrence.class_id, occurrence.original_date, occurrence.slot_index);
        !deleted)
        return sql::fail(std::move(deleted).error());
    // The new row is live: deleted_at is NULL, and created_at and updated_at share `now`.
    if (auto inserted = transaction->execute(
            "INSERT INTO class_exceptions (id, class_id, original_date, slot_index, kind, new_date, new_start, "
            "new_end, new_location, reason, created_at, updated_at, deleted_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)",
            created.id, created.class_id, created.original_date, created.slot_index, created.kind, created.new_date,
            created.new_start, created.new_end, created.new_location, created.reason, now, now);
        !inserted)
        return sql::fail(std::move(inserted).error());
    // A failed commit is answered as an error, even though both statements succeeded.
    if (auto committed = transaction->commit(); !committed) return sql::fail(std::move(committed).error());
    return created;
}

// Only the reason is set, so new_date, new_start, new_end and new_location are stored as NULL.
sql::Result<ClassExceptionRecord> ClassRepository::cancel_occurrence(const sql::Pool& pool,
                                                                     const Occurrence& occurrence,
                                                                     const std::optional<std::string>& reason) {
    OccurrenceChange change;
    change.reason = reason;
    return upsert_exception(pool, occurrence, "cancel", change);
}

// Forwards the caller's change unchanged under the kind "reschedule".
sql::Result<ClassExceptionRecord> ClassRepository::reschedule_occurrence(const sql::Pool& pool,
                                                                         const Occurrence& occurrence,
                                                                         const OccurrenceChange& change) {
    return upsert_exception(pool, occurrence, "reschedule", change);
}

// A soft delete. An unknown or already removed id answers false. A later upsert for the same
// occurrence hard-deletes this row.
sql::Result<bool> ClassRepository::remove_exception(const sql::Pool& pool, std::string_view exception_id) {
    const auto now = DateTimeUtc::now();
    auto changed = pool.execute(
        "UPDATE class_exceptions SET deleted_at = ?, updated_at = ? WHERE id = ? AND deleted_at IS NULL", now, now,
        exception_id);
    if (!changed) return sql::fail(std::move(changed).error());
    return *changed > 0;
}

// Each call makes a fresh id, but when the same class, date and kind is already logged the insert
// is ignored. The read-back then answers the first call's row with its id and fired_at.
sql::Result<ClassAlarmRecord> ClassRepository::record_alarm_fired(const sql::Pool& pool, std::string_view class_id,
                                                                  std::string_view occurrence_date,
                                                                  std::string_view alarm_kind) {
    if (auto inserted = pool.execute(
            "INSERT OR IGNORE INTO class_alarm_log (id, class_id, occurrence_date, alarm_kind, fired_at) "
            "VALUES (?, ?, ?, ?, ?)",
            new_prefixed_id("classalarm-"), class_id, occurrence_date, alarm_kind, DateTimeUtc::now());
        !inserted)
        return sql::fail(std::move(inserted).error());
    auto row = pool.fetch_one(
        "SELECT * FROM class_alarm_log WHERE class_id = ? AND occurrence_date = ? AND alarm_kind = ?", class_id,
        occurrence_date, alarm_kind);
    if (!row) return sql::fail(std::move(row).error());
    return decode_row<ClassAlarmRecord>(*row);
}

// Answers whether the class, date and kind appear in the log; LIMIT 1 because a single row settles
// it.
sql::Result<bool> ClassRepository::has_alarm_fired(const sql::Pool& pool, std::string_view class_id,
                                                   std::string_view occurrence_date, std::string_view alarm_kind) {
    auto row = pool.fetch_optional(
        "SELECT 1 FROM class_alarm_log WHERE class_id = ? AND occurrence_date = ? AND alarm_kind = ? LIMIT 1",
        class_id, occurrence_date, alarm_kind);
    if (!row) return sql::fail(std::move(row).error());
    return row->has_value();
}

}  // namespace velmaris::database::repositories
