// A meeting's summary: its one row of `summary_processes` (state and result)
// and the revision history in `summary_revisions` (saved edits and the
// snapshots taken before a regeneration or a rewrite by the ask feature).
//
// Stateless; errors are the access layer's. Log target:
// app_lib::database::repositories::summary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::database::repositories {

// A snapshot that an undo can go back to.
struct SummaryRevision {
    std::string content;  // JSON text
    std::int64_t revision = 0;
    friend bool operator==(const SummaryRevision&, const SummaryRevision&) = default;
};

struct SummaryProcessesRepository {
    // Creates the row as "PENDING", or resets an existing one to "PENDING"
    // with result and error cleared and fresh update and start times (its
    // creation time, counters and revision stay). Answers the rows changed.
    // A meeting without a `meetings` row fails on the foreign key.
    static sql::Result<std::uint64_t> create_or_reset(const sql::Pool& pool, std::string_view meeting_id);

    // Stores the result (compact JSON) as "completed". A missing row changes
    // nothing (0).
    static sql::Result<std::uint64_t> mark_completed(const sql::Pool& pool, std::string_view meeting_id,
                                                     const core::Json& result, std::int64_t chunk_count,
                                                     double processing_time);

    // Stores a saved edit as the next revision and makes it the current
    // result, in one transaction. The next revision is one more than both the
    // highest stored revision (of any kind) and the process row's own, so a
    // save never lowers the counter. A summary that a job completed after the
    // history's newest row (a regeneration the editor never saw) is first kept
    // as a revision of its own. Missing meeting: not found.
    static sql::Result<std::int64_t> save_summary(const sql::Pool& pool, std::string_view meeting_id,
                                                  const core::Json& summary);

    // Keeps the current summary before a regeneration, under the process
    // row's revision (0 without a row), replacing any row of that revision.
    // With both editor values it stores {"markdown","summary_json"}; else it
    // copies the stored result (nothing when there is none). Answers the
    // revision used.
    static sql::Result<std::int64_t> save_pre_regeneration_snapshot(const sql::Pool& pool,
                                                                    std::string_view meeting_id,
                                                                    const std::optional<std::string>& markdown,
                                                                    const std::optional<core::Json>& summary_json);

    // Keeps `content` (JSON text, unchanged) before the ask feature rewrites
    // the summary; same revision rule.
    static sql::Result<std::int64_t> save_pre_chat_modification_snapshot(const sql::Pool& pool,
                                                                         std::string_view meeting_id,
                                                                         std::string_view content);

    // The newest snapshot of either kind (saved edits never), by creation time.
    static sql::Result<std::optional<SummaryRevision>> get_previous_revision(const sql::Pool& pool,
                                                                             std::string_view meeting_id);
};

}  // namespace velmaris::database::repositories
