/*
 * Implements the summary repository on the pool: each method runs its statements and passes any
 * access-layer error back unchanged. One per-meeting revision number links the methods.
 * save_summary moves it past both the history and the process row inside one immediate
 * transaction. The snapshot methods store under the process row's current number, read through
 * process_revision, with INSERT OR REPLACE, so a later snapshot at that number overwrites the
 * earlier row. get_previous_revision reads back only those snapshot rows.
 */
#include "database/repositories/summary.hpp"

#include "core/log.hpp"
#include "database/models.hpp"
#include "database/repositories/row_record.hpp"

namespace velmaris::database::repositories {
namespace {

// Log target passed to every core::log call in this file.
constexpr std::string_view kTarget = "app_lib::database::repositories::summary";

// The revision of the process row, 0 without one.
template <class Executor>
sql::Result<std::int64_t> process_revision(const Executor& executor, std::string_view meeting_id) {
    auto revision = first_column<std::int64_t>(
        executor.fetch_optional("SELECT revision FROM summary_processes WHERE meeting_id = ?", meeting_id));
    if (!revision) return sql::fail(std::move(revision).error());
    return revision->value_or(0);
}

}  // namespace

// The JSON writer of the program cannot fail (invalid UTF-8 is replaced), so
// the values below are always stored.

sql::Result<std::uint64_t> SummaryProcessesRepository::create_or_reset(const sql::Pool& pool,
                                                                       std::string_view meeting_id) {
    // The same `now` is bound three times. On conflict only updated_at and start_time take it
    // through `excluded`, and counters, end_time and revision are not in the SET list, so they
    // keep their old values.
    core::log::info(kTarget, "Creating or resetting summary process for meeting_id: {}", meeting_id);
    const auto now = DateTimeUtc::now();
    return pool.execute(
        "INSERT INTO summary_processes (meeting_id, status, created_at, updated_at, start_time, result, error) "
        "VALUES (?, 'PENDING', ?, ?, ?, NULL, NULL) "
        "ON CONFLICT(meeting_id) DO UPDATE SET status = 'PENDING', updated_at = excluded.updated_at, "
        "start_time = excluded.start_time, result = NULL, error = NULL",
        meeting_id, now, now, now);
}

sql::Result<std::uint64_t> SummaryProcessesRepository::mark_completed(const sql::Pool& pool,
                                                                      std::string_view meeting_id,
                                                                      const core::Json& result,
                                                                      std::int64_t chunk_count,
                                                                      double processing_time) {
    // The status is the lower-case 'completed' that save_summary's keep step tests for, and the
    // end_time set here is the time that step compares with the history's newest created_at.
    const auto text = core::to_compact_text(result);
    const auto now = DateTimeUtc::now();
    return pool.execute(
        "UPDATE summary_processes SET status = 'completed', result = ?, updated_at = ?, end_time = ?, "
        "chunk_count = ?, processing_time = ?, error = NULL WHERE meeting_id = ?",
        text, now, now, chunk_count, processing_time, meeting_id);
}

sql::Result<std::int64_t> SummaryProcessesRepository::save_summary(const sql::Pool& pool,
                                                                   std::string_view meeting_id,
                                                                   const core::Json& summary) {
    // Immediate takes SQLite's write lock at begin, so no other writer can take the revision
    // computed below before the inserts run.
    auto transaction = pool.begin(sql::TransactionBehavior::Immediate);
    if (!transaction) return sql::fail(std::move(transaction).error());
    auto exists = transaction->fetch_optional("SELECT 1 FROM meetings WHERE id = ?", meeting_id);
    if (!exists) return sql::fail(std::move(exists).error());
    // The rollback runs before the not-found answer, and a failed rollback is answered in its
    // place.
    if (!*exists) {
        core::log::info(kTarget, "Attempted to save summary for a non-existent meeting_id: {}", meeting_id);
        if (auto rolled_back = transaction->rollback(); !rolled_back) return sql::fail(std::move(rolled_back).error());
        return sql::fail(sql::Error::row_not_found());
    }
    const auto now = DateTimeUtc::now();
    const auto content = core::to_compact_text(summary);

    // One more than both counters: the process row may carry a revision that
    // the history never saw (a regenerated or imported summary).
    auto next = transaction->fetch_one(
        "SELECT MAX(COALESCE((SELECT MAX(revision) FROM summary_revisions WHERE meeting_id = ?), 0), "
        "COALESCE((SELECT revision FROM summary_processes WHERE meeting_id = ?), 0)) + 1",
        meeting_id, meeting_id);
    if (!next) return sql::fail(std::move(next).error());
    // MAX(...) + 1 always yields one row. With history maximum 4 and process revision 6 the next
    // is 7; with no rows in either table it is 1.
    auto revision = next->get<std::int64_t>(std::size_t{0});
    if (!revision) return sql::fail(std::move(revision).error());
    core::log::info(kTarget, "Computed next revision for meeting {}: {}", meeting_id, *revision);

    // An editor opened before a regeneration saves over text it never saw: a
    // summary that a job completed after the history's newest row is kept as
    // a revision of its own first, so the regenerated text is never lost.
    auto kept = transaction->execute(
        "INSERT INTO summary_revisions (meeting_id, revision, content, created_at, reason) "
        "SELECT p.meeting_id, ?, p.result, ?, 'auto_save' FROM summary_processes p "
        "WHERE p.meeting_id = ? AND p.status = 'completed' AND p.result IS NOT NULL AND p.end_time IS NOT NULL "
        "AND p.end_time > (SELECT MAX(r.created_at) FROM summary_revisions r WHERE r.meeting_id = p.meeting_id)",
        *revision, now, meeting_id);
    // kept is the count of rows the keep step inserted, 0 or 1. With an empty history the subquery
    // MAX is NULL, so the comparison is not true and nothing is kept.
    if (!kept) return sql::fail(std::move(kept).error());
    // The regenerated result took the computed number, so the edit moves up one. For example, kept
    // at 7, the edit is stored as 8.
    if (*kept > 0) {
        core::log::info(kTarget, "Kept the regenerated summary of meeting {} as revision {}", meeting_id, *revision);
        *revision += 1;
    }

    if (auto inserted = transaction->execute(
            "INSERT INTO summary_revisions (meeting_id, revision, content, created_at, reason) "
            "VALUES (?, ?, ?, ?, 'auto_save')",
            meeting_id, *revision, content, now);
        !inserted)
        return sql::fail(std::move(inserted).error());
    // The process row gets the same number, so the next save's MAX already covers it. A meeting
    // without a process row changes nothing here, and the history still gets the revision.
    if (auto updated = transaction->execute(
            "UPDATE summary_processes SET result = ?, updated_at = ?, revision = ? WHERE meeting_id = ?", content,
            now, *revision, meeting_id);
        !updated)
        return sql::fail(std::move(updated).error());
    if (auto touched = transaction->execute("UPDATE meetings SET updated_at = ? WHERE id = ?", now, meeting_id);
        !touched)
        return sql::fail(std::move(touched).error());
    // The revision is answered only after the commit succeeds; a failed commit returns its error
    // instead.
    if (auto committed = transaction->commit(); !committed) return sql::fail(std::move(committed).error());
    core::log::info(kTarget, "Successfully updated summary for meeting {} (new revision: {})", meeting_id, *revision);
    return *revision;
}

sql::Result<std::int64_t> SummaryProcessesRepository::save_pre_regeneration_snapshot(
    const sql::Pool& pool, std::string_view meeting_id, const std::optional<std::string>& markdown,
    const std::optional<core::Json>& summary_json) {
    const auto now = DateTimeUtc::now();
    // Both editor values are needed. With only one of them the method falls through to copying the
    // stored result below.
    if (markdown && summary_json) {
        core::log::info(kTarget,
                        "Saving pre-regeneration snapshot with provided content (markdown: {} chars, blocks: {} items)",
                        markdown->size(), summary_json->is_array() ? summary_json->size() : 0);
        // No increment here: the snapshot reuses the process row's current number, the same one
        // save_summary stored its edit under. INSERT OR REPLACE then swaps that row for the
        // snapshot.
        auto revision = process_revision(pool, meeting_id);
        if (!revision) return sql::fail(std::move(revision).error());
        // The stored text is one object, for example {"markdown":"...","summary_json":[...]},
        // written compactly.
        core::Json content = core::Json::object();
        content["markdown"] = *markdown;
        content["summary_json"] = *summary_json;
        if (auto inserted = pool.execute(
                "INSERT OR REPLACE INTO summary_revisions (meeting_id, revision, content, created_at, reason) "
                "VALUES (?, ?, ?, ?, 'pre_regeneration')",
                meeting_id, *revision, core::to_compact_text(content), now);
            !inserted)
            return sql::fail(std::move(inserted).error());
        core::log::info(kTarget, "Saved pre-regeneration snapshot for meeting {} with editor content (revision: {})",
                        meeting_id, *revision);
        return *revision;
    }
    core::log::info(kTarget, "Saving pre-regeneration snapshot from DB (no editor content provided)");
    auto revision = process_revision(pool, meeting_id);
    if (!revision) return sql::fail(std::move(revision).error());
    // INSERT … SELECT inserts nothing when there is no process row or its result is NULL. The
    // revision, 0 without a row, is still answered.
    if (auto inserted = pool.execute(
            "INSERT OR REPLACE INTO summary_revisions (meeting_id, revision, content, created_at, reason) "
            "SELECT ?, ?, result, ?, 'pre_regeneration' FROM summary_processes "
            "WHERE meeting_id = ? AND result IS NOT NULL",
            meeting_id, *revision, now, meeting_id);
        !inserted)
        return sql::fail(std::move(inserted).error());
    core::log::info(kTarget, "Saved pre-regeneration snapshot for meeting {} from DB (revision: {})", meeting_id,
                    *revision);
    return *revision;
}

sql::Result<std::int64_t> SummaryProcessesRepository::save_pre_chat_modification_snapshot(const sql::Pool& pool,
                                                                                          std::string_view meeting_id,
                                                                                          std::string_view content) {
    const auto now = DateTimeUtc::now();
    // Same numbering as the regeneration snapshot, so the two snapshot kinds share the current
    // number and a later one replaces an earlier one.
    auto revision = process_revision(pool, meeting_id);
    if (!revision) return sql::fail(std::move(revision).error());
    if (auto inserted = pool.execute(
            "INSERT OR REPLACE INTO summary_revisions (meeting_id, revision, content, created_at, reason) "
            "VALUES (?, ?, ?, ?, 'pre_chat_modification')",
            meeting_id, *revision, content, now);
        !inserted)
        return sql::fail(std::move(inserted).error());
    core::log::info(kTarget, "Saved pre-chat-modification snapshot for meeting {} (revision: {})", meeting_id,
                    *revision);
    return *revision;
}

sql::Result<std::optional<SummaryRevision>> SummaryProcessesRepository::get_previous_revision(
    const sql::Pool& pool, std::string_view meeting_id) {
    // The newest is chosen by created_at rather than revision, because snapshots reuse revision
    // numbers and the highest number need not be the latest snapshot.
    auto row = pool.fetch_optional(
        "SELECT content, revision FROM summary_revisions "
        "WHERE meeting_id = ? AND reason IN ('pre_chat_modification', 'pre_regeneration') "
        "ORDER BY created_at DESC LIMIT 1",
        meeting_id);
    if (!row) return sql::fail(std::move(row).error());
    // No snapshot gives an empty optional, not an error.
    if (!*row) return std::optional<SummaryRevision>();
    auto content = (*row)->get<std::string>("content");
    if (!content) return sql::fail(std::move(content).error());
    auto revision = (*row)->get<std::int64_t>("revision");
    if (!revision) return sql::fail(std::move(revision).error());
    return std::optional<SummaryRevision>(SummaryRevision{std::move(*content), *revision});
}

}  // namespace velmaris::database::repositories
