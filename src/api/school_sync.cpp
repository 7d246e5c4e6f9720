/*
 * Writes a batch of school rows pulled from the cloud into the local database and wipes synced
 * data on sign-out. import_batch opens one transaction and feeds each row list through import_rows
 * to a per-table write, folders first and the alarm log last; the first failing row returns before
 * commit, so none of the batch is committed. Most writes insert by id and on a clash update only
 * when the incoming updated_at is newer, and missing timestamps fall back to the import time.
 * clear_local_db deletes the synced tables in one transaction, keeping private and unpushed
 * meetings with their transcripts.
 */
#include "api/school_sync.hpp"

#include <fmt/format.h>

#include "api/cloud_sync.hpp"
#include "core/log.hpp"
#include "records/event_payloads.hpp"

namespace velmaris::api::school_sync {
namespace {

namespace sql = database::sql;
using namespace records;

constexpr std::string_view kTarget = "app_lib::api::school_sync";

// Keeps only the error text; the affected-row count is dropped because an upsert that changes
// nothing is not a failure.
core::Status status_of(const sql::Result<std::uint64_t>& done) {
    if (!done) return core::fail(done.error().text());
    return core::ok();
}

core::Status upsert_school(const sql::Transaction& tx, const PullSchool& s) {
    const auto now = cloud_sync::import_time();
    // Condition reused in every SET clause below: a column takes the incoming value only when the
    // incoming row is newer.
    constexpr const char* kNewer = "excluded.updated_at > schools.updated_at";
    std::string set;
    for (const char* column : {"name", "normalized_name", "city", "region", "country", "website", "merged_into_id",
                               "source", "created_by_user_id", "verified_at", "updated_at"}) {
        if (!set.empty()) set += ", ";
        // For "name" this yields "name = CASE WHEN excluded.updated_at > schools.updated_at THEN
        // excluded.name ELSE schools.name END", so an older row leaves every listed column as
        // stored.
        set += fmt::format("{0} = CASE WHEN {1} THEN excluded.{0} ELSE schools.{0} END", column, kNewer);
    }
    // The insert column order differs from the SET list, so the bound values must follow the
    // INSERT column list exactly.
    return status_of(tx.execute(
        "INSERT INTO schools (id, name, normalized_name, city, region, country, website, created_at, updated_at, "
        "merged_into_id, source, created_by_user_id, verified_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET " + set,
        s.id, s.name, s.normalized_name, s.city, s.region, s.country, s.website, s.created_at.value_or(now),
        s.updated_at.value_or(now), s.merged_into_id, s.source, s.created_by_user_id, s.verified_at));
}

core::Status upsert_term(const sql::Transaction& tx, const PullTerm& t) {
    const auto now = cloud_sync::import_time();
    // COALESCE compares against created_at for rows whose updated_at is null; school_id and
    // created_at are never changed by an update.
    return status_of(tx.execute(
        "INSERT INTO terms (id, school_id, label, kind, academic_year, starts_on, ends_on, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET label = excluded.label, "
        "kind = excluded.kind, academic_year = excluded.academic_year, starts_on = excluded.starts_on, "
        "ends_on = excluded.ends_on, updated_at = excluded.updated_at "
        "WHERE excluded.updated_at > COALESCE(terms.updated_at, terms.created_at)",
        t.id, t.school_id, t.label, t.kind, t.academic_year, t.starts_on, t.ends_on, t.created_at.value_or(now),
        t.updated_at.value_or(now)));
}

core::Status upsert_course(const sql::Transaction& tx, const PullCourse& c) {
    const auto now = cloud_sync::import_time();
    return status_of(tx.execute(
        "INSERT INTO courses (id, school_id, code, title, normalized_code, normalized_title, department, created_at, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET code = excluded.code, "
        "title = excluded.title, normalized_code = excluded.normalized_code, "
        "normalized_title = excluded.normalized_title, department = excluded.department, "
        "updated_at = excluded.updated_at WHERE excluded.updated_at > COALESCE(courses.updated_at, courses.created_at)",
        c.id, c.school_id, c.code, c.title, c.normalized_code, c.normalized_title, c.department,
        c.created_at.value_or(now), c.updated_at.value_or(now)));
}

core::Status upsert_instructor(const sql::Transaction& tx, const PullInstructor& i) {
    const auto now = cloud_sync::import_time();
    return status_of(tx.execute(
        "INSERT INTO instructors (id, school_id, name, normalized_name, email, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
        "normalized_name = excluded.normalized_name, email = excluded.email, updated_at = excluded.updated_at "
        "WHERE excluded.updated_at > COALESCE(instructors.updated_at, instructors.created_at)",
        i.id, i.school_id, i.name, i.normalized_name, i.email, i.created_at.value_or(now),
        i.updated_at.value_or(now)));
}

core::Status upsert_class(const sql::Transaction& tx, const PullClass& c) {
    const auto now = cloud_sync::import_time();
    // deleted_at is copied like any other column, so a remote tombstone soft-deletes the local
    // class and a cleared one restores it; folder_id and created_at keep their first imported
    // values.
    return status_of(tx.execute(
        "INSERT INTO classes (id, folder_id, name, instructor, location, color, starts_on, ends_on, weekly_slots, "
        "reminder_minutes_before, created_at, updated_at, course_id, instructor_id, term_id, school_id, deleted_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET "
        "name = excluded.name, instructor = excluded.instructor, location = excluded.location, "
        "color = excluded.color, starts_on = excluded.starts_on, ends_on = excluded.ends_on, "
        "weekly_slots = excluded.weekly_slots, reminder_minutes_before = excluded.reminder_minutes_before, "
        "course_id = excluded.course_id, instructor_id = excluded.instructor_id, term_id = excluded.term_id, "
        "school_id = excluded.school_id, deleted_at = excluded.deleted_at, updated_at = excluded.updated_at "
        "WHERE excluded.updated_at > classes.updated_at",
        c.id, c.folder_id, c.name, c.instructor, c.location, c.color, c.starts_on, c.ends_on, c.weekly_slots,
        static_cast<std::int64_t>(c.reminder_minutes_before), c.created_at.value_or(now), c.updated_at.value_or(now),
        c.course_id, c.instructor_id, c.term_id, c.school_id, c.deleted_at));
}

core::Status upsert_exception(const sql::Transaction& tx, const PullClassException& e) {
    // One exception per occurrence slot: the incoming id takes the slot.
    VEL_TRY_STATUS(status_of(tx.execute(
        "DELETE FROM class_exceptions WHERE class_id = ? AND original_date = ? AND slot_index = ? AND id != ?",
        e.class_id, e.original_date, static_cast<std::int64_t>(e.slot_index), e.id)));
    // The insert runs after the slot delete, so when the slot held another id the incoming row
    // always inserts fresh rather than hitting the newer-than check.
    const auto now = cloud_sync::import_time();
    return status_of(tx.execute(
        "INSERT INTO class_exceptions (id, class_id, original_date, slot_index, kind, new_date, new_start, new_end, "
        "new_location, reason, created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, new_date = excluded.new_date, "
        "new_start = excluded.new_start, new_end = excluded.new_end, new_location = excluded.new_location, "
        "reason = excluded.reason, updated_at = excluded.updated_at, deleted_at = excluded.deleted_at "
        "WHERE excluded.updated_at > COALESCE(class_exceptions.updated_at, class_exceptions.created_at)",
        e.id, e.class_id, e.original_date, static_cast<std::int64_t>(e.slot_index), e.kind, e.new_date, e.new_start,
        e.new_end, e.new_location, e.reason, e.created_at.value_or(now), e.updated_at.value_or(now), e.deleted_at));
}

core::Status insert_alarm(const sql::Transaction& tx, const PullAlarmLog& a) {
    // Append-only: a clash on the id or on the occurrence is skipped.
    return status_of(tx.execute(
        "INSERT INTO class_alarm_log (id, class_id, occurrence_date, alarm_kind, fired_at) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT DO NOTHING",
        a.id, a.class_id, a.occurrence_date, a.alarm_kind, a.fired_at.value_or(cloud_sync::import_time())));
}

// Writes rows in order and stops at the first failure, whose message names the label and row id,
// such as "term t1 failed: <error>"; processed counts only rows written before it.
template <class Row, class Write>
core::Status import_rows(const std::vector<Row>& rows, std::uint64_t& processed, std::string_view label, Write write) {
    for (const auto& row : rows) {
        if (auto written = write(row); !written) {
            core::log::warn(kTarget, "[SchoolSync] {} {} failed: {}", label, row.id, written.error().message);
            return core::fail(fmt::format("{} {} failed: {}", label, row.id, written.error().message));
        }
        ++processed;
    }
    return core::ok();
}

}  // namespace

// The batch is taken by value; its list sizes are copied into counts before any import so the
// event carries them after commit.
core::Result<std::uint64_t> import_batch(const sql::Pool& pool, SchoolSyncPullData batch, framework::EventBus* events) {
    const SchoolSyncCounts counts{batch.schools.size(),          batch.terms.size(),
                                  batch.courses.size(),          batch.instructors.size(),
                                  batch.classes.size(),          batch.class_exceptions.size(),
                                  batch.class_alarm_log.size(),  batch.folders.size()};
    core::log::info(kTarget,
                    "[SchoolSync] Importing: {} schools, {} terms, {} courses, {} instructors, {} classes, {} "
                    "exceptions, {} alarms, {} folders",
                    batch.schools.size(), batch.terms.size(), batch.courses.size(), batch.instructors.size(),
                    batch.classes.size(), batch.class_exceptions.size(), batch.class_alarm_log.size(),
                    batch.folders.size());
    const auto total = counts.schools + counts.terms + counts.courses + counts.instructors + counts.classes +
                       counts.class_exceptions + counts.class_alarm_log + counts.folders;
    // An empty batch answers zero without opening a transaction or emitting the event.
    if (total == 0) return std::uint64_t{0};

    auto tx = pool.begin();
    if (!tx) return core::fail(tx.error().text());
    std::uint64_t processed = 0;
    // Tables go in an order where rows carrying folder_id, school_id or class_id are written after
    // the tables those ids point into.
    VEL_TRY_STATUS(import_rows(batch.folders, processed, "folder",
                               [&](const PullFolder& f) { return cloud_sync::upsert_folder(*tx, f); }));
    VEL_TRY_STATUS(import_rows(batch.schools, processed, "school", [&](const auto& r) { return upsert_school(*tx, r); }));
    VEL_TRY_STATUS(import_rows(batch.terms, processed, "term", [&](const auto& r) { return upsert_term(*tx, r); }));
    VEL_TRY_STATUS(import_rows(batch.courses, processed, "course", [&](const auto& r) { return upsert_course(*tx, r); }));
    VEL_TRY_STATUS(
        import_rows(batch.instructors, processed, "instructor", [&](const auto& r) { return upsert_instructor(*tx, r); }));
    VEL_TRY_STATUS(import_rows(batch.classes, processed, "class", [&](const auto& r) { return upsert_class(*tx, r); }));
    VEL_TRY_STATUS(import_rows(batch.class_exceptions, processed, "exception",
                               [&](const auto& r) { return upsert_exception(*tx, r); }));
    VEL_TRY_STATUS(
        import_rows(batch.class_alarm_log, processed, "alarm", [&](const auto& r) { return insert_alarm(*tx, r); }));

    // A failed commit is reported as the import's error, and no event is sent.
    if (auto committed = tx->commit(); !committed) return core::fail(committed.error().text());
    core::log::info(kTarget, "[SchoolSync] Import complete: {} items", processed);
    // The event goes out only after a successful commit; a failed emit is only a warning and the
    // import still answers its count.
    if (events) {
        if (auto sent = events->emit("school-sync-imported", counts); !sent)
            core::log::warn(kTarget, "[SchoolSync] Failed to emit school-sync-imported event: {}", sent.error().message);
    }
    // Every row of all eight lists was written once to get here, so this equals total.
    return processed;
}

core::Status clear_local_db(const sql::Pool& pool, const std::set<std::string>& unpushed_meeting_ids) {
    core::log::info(kTarget, "[SchoolSync] Wiping local DB on sign-out");
    auto tx = pool.begin();
    if (!tx) return core::fail(tx.error().text());
    // The meetings that stay on this device: never uploaded, or not pushed yet.
    core::Json unpushed = core::Json::array();
    // The ids become one JSON array bound as a single parameter and expanded by json_each; for
    // {"m1","m2"} the text is ["m1","m2"], and an empty set gives [], which keeps only private
    // meetings.
    for (const auto& id : unpushed_meeting_ids) unpushed.push_back(id);
    const std::string kept_ids = core::to_compact_text(unpushed);
    // A meeting stays when it is private or its id is in the bound array.
    constexpr const char* kKeep = "is_private = 1 OR id IN (SELECT value FROM json_each(?))";
    // Child rows go before the rows they reference: alarms and exceptions before classes,
    // transcripts before meetings, and folders last; transcripts are filtered by the keep rule
    // before any meeting is deleted.
    const std::pair<const char*, std::string> statements[] = {
        {"DELETE FROM class_alarm_log", "DELETE FROM class_alarm_log"},
        {"DELETE FROM class_exceptions", "DELETE FROM class_exceptions"},
        {"DELETE FROM classes", "DELETE FROM classes"},
        {"DELETE FROM transcripts",
         fmt::format("DELETE FROM transcripts WHERE meeting_id NOT IN (SELECT id FROM meetings WHERE {})", kKeep)},
        {"DELETE FROM meetings", fmt::format("DELETE FROM meetings WHERE NOT ({})", kKeep)},
        {"DELETE FROM folders", "DELETE FROM folders"},
    };
    for (const auto& [name, statement] : statements) {
        // Only the two statements built from kKeep contain a placeholder, each exactly one, so
        // they alone get the id array bound.
        const bool binds_kept = statement.find('?') != std::string::npos;
        auto done = binds_kept ? tx->execute(statement, kept_ids) : tx->execute(statement);
        if (!done) {
            core::log::warn(kTarget, "[SchoolSync] clear_local_db `{}` failed: {}", name, done.error().text());
            return core::fail(fmt::format("{} failed: {}", name, done.error().text()));
        }
    }
    // Any failing statement returns before this commit, so a wipe either completes as a whole or
    // leaves the transaction uncommitted.
    if (auto committed = tx->commit(); !committed) return core::fail(committed.error().text());
    core::log::info(kTarget, "[SchoolSync] Local DB wiped");
    return core::ok();
}

}  // namespace velmaris::api::school_sync
