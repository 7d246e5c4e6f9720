/*
 * Reads and writes action items and their extraction status with fixed SQL on the pool. The list
 * queries share one column list and one priority ranking, differ only in filter and sort, and
 * decode their rows into ActionItem. Single-row updates go straight to the pool and stamp
 * updated_at with the engine's datetime('now'). insert_items and replace_items share one immediate
 * transaction, in which the optional deletes run before the batch insert.
 */
#include "database/repositories/action_item.hpp"

#include <string>

#include "database/repositories/repository_support.hpp"

namespace velmaris::database::repositories {
namespace {

// Ends in a blank so that the WHERE or ORDER BY clause appended by literal concatenation stays a
// separate word.
#define VEL_ACTION_ITEM_COLUMNS                                                                           \
    "SELECT id, meeting_id, text, is_completed, is_flagged, priority, sort_order, created_at, completed_at, " \
    "updated_at, due_date FROM action_items "
// Ranks high before medium before low; any other value sorts with medium.
#define VEL_PRIORITY_ORDER "CASE priority WHEN 'high' THEN 0 WHEN 'medium' THEN 1 WHEN 'low' THEN 2 ELSE 1 END"

// Columns left out of the insert, such as completion, flag and time stamps, take whatever the
// table supplies.
constexpr std::string_view kInsertItem =
    "INSERT INTO action_items (id, meeting_id, text, priority, sort_order) VALUES (?, ?, ?, ?, ?)";

}  // namespace

sql::Result<std::vector<ActionItem>> ActionItemRepository::list_all(const sql::Pool& pool) {
    // Open items first, then by priority rank, newest first within a rank.
    return decode_rows<ActionItem>(
        pool.fetch_all(VEL_ACTION_ITEM_COLUMNS "ORDER BY is_completed ASC, " VEL_PRIORITY_ORDER ", created_at DESC"));
}

sql::Result<std::vector<ActionItem>> ActionItemRepository::list_open(const sql::Pool& pool) {
    return decode_rows<ActionItem>(
        pool.fetch_all(VEL_ACTION_ITEM_COLUMNS "WHERE is_completed = 0 ORDER BY " VEL_PRIORITY_ORDER ", created_at DESC"));
}

sql::Result<std::vector<ActionItem>> ActionItemRepository::list_for_meeting(const sql::Pool& pool,
                                                                            std::string_view meeting_id) {
    // Within a meeting, the caller's sort_order replaces creation time as the last key.
    return decode_rows<ActionItem>(pool.fetch_all(
        VEL_ACTION_ITEM_COLUMNS "WHERE meeting_id = ? ORDER BY is_completed ASC, " VEL_PRIORITY_ORDER ", sort_order ASC",
        meeting_id));
}

sql::Result<std::vector<ActionItem>> ActionItemRepository::list_due(const sql::Pool& pool, std::string_view date) {
    // The engine compares due_date with `date` as stored values, not as parsed dates, so `date`
    // needs the same form as the stored due dates for the cut-off to follow the calendar.
    return decode_rows<ActionItem>(pool.fetch_all(
        VEL_ACTION_ITEM_COLUMNS
        "WHERE is_completed = 0 AND due_date IS NOT NULL AND due_date <= ? ORDER BY due_date ASC, " VEL_PRIORITY_ORDER,
        date));
}

sql::Result<std::int64_t> ActionItemRepository::count_open(const sql::Pool& pool) {
    auto row = pool.fetch_one("SELECT COUNT(*) FROM action_items WHERE is_completed = 0");
    if (!row) return sql::fail(std::move(row).error());
    // COUNT(*) yields exactly one row, read by position 0 instead of by name.
    return row->get<std::int64_t>(std::size_t{0});
}

sql::Result<ActionItem> ActionItemRepository::add_item(const sql::Pool& pool,
                                                       const std::optional<std::string>& meeting_id,
                                                       std::string_view text, std::string_view priority) {
    const auto id = new_prefixed_id("ai-");
    // A single item is always stored with sort_order 0, whatever items the meeting already has.
    if (auto inserted = pool.execute(kInsertItem, id, meeting_id, text, priority, 0); !inserted)
        return sql::fail(std::move(inserted).error());
    // Reads the row back so the result carries the values the database filled in, not just the
    // inserted ones.
    auto row = pool.fetch_one(VEL_ACTION_ITEM_COLUMNS "WHERE id = ?", id);
    if (!row) return sql::fail(std::move(row).error());
    return decode_row<ActionItem>(*row);
}

namespace {

// Stores the batch inside the caller's transaction; the caller commits.
sql::Result<std::vector<std::string>> insert_in(sql::Transaction& transaction, std::string_view meeting_id,
                                                const std::vector<NewActionItem>& items) {
    // Makes one id per item and returns them in the order of `items`, so the caller can match ids
    // to items.
    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (const auto& item : items) {
        auto id = new_prefixed_id("ai-");
        if (auto inserted = transaction.execute(kInsertItem, id, meeting_id, item.text, item.priority, item.sort_order);
            !inserted)
            return sql::fail(std::move(inserted).error());
        ids.push_back(std::move(id));
    }
    return ids;
}

}  // namespace

sql::Result<std::vector<std::string>> ActionItemRepository::insert_items(const sql::Pool& pool,
                                                                         std::string_view meeting_id,
                                                                         const std::vector<NewActionItem>& items) {
    // An empty list of replaced texts turns this into a plain batch insert in one transaction.
    return replace_items(pool, meeting_id, {}, items);
}

sql::Result<std::vector<std::string>> ActionItemRepository::replace_items(const sql::Pool& pool,
                                                                          std::string_view meeting_id,
                                                                          const std::vector<std::string>& replaced_texts,
                                                                          const std::vector<NewActionItem>& items) {
    // Immediate takes the write lock at begin, so no other writer slips in between the deletes and
    // the inserts.
    auto transaction = pool.begin(sql::TransactionBehavior::Immediate);
    if (!transaction) return sql::fail(std::move(transaction).error());
    // A failure drops the transaction unfinished, which rolls everything back.
    for (const auto& text : replaced_texts) {
        // Each text removes every open item of this meeting with exactly that text, so all
        // duplicates go while completed items keep it; replacing "Send notes" drops both open
        // copies but keeps a completed one.
        if (auto removed = transaction->execute(
                "DELETE FROM action_items WHERE meeting_id = ? AND is_completed = 0 AND text = ?", meeting_id, text);
            !removed)
            return sql::fail(std::move(removed).error());
    }
    auto ids = insert_in(*transaction, meeting_id, items);
    if (!ids) return ids;
    if (auto committed = transaction->commit(); !committed) return sql::fail(std::move(committed).error());
    return ids;
}

sql::Status ActionItemRepository::set_priority(const sql::Pool& pool, std::string_view id, std::string_view priority) {
    // datetime('now') writes the engine's "YYYY-MM-DD HH:MM:SS" in UTC, one of the forms
    // DateTimeUtc reads back.
    return as_status(pool.execute("UPDATE action_items SET priority = ?, updated_at = datetime('now') WHERE id = ?",
                             priority, id));
}

sql::Status ActionItemRepository::set_due_date(const sql::Pool& pool, std::string_view id,
                                               const std::optional<std::string>& due_date) {
    return as_status(pool.execute("UPDATE action_items SET due_date = ?, updated_at = datetime('now') WHERE id = ?",
                             due_date, id));
}

sql::Status ActionItemRepository::toggle_completed(const sql::Pool& pool, std::string_view id) {
    // Every expression sees the row as it was, so the new completion time
    // follows the old flag.
    return as_status(pool.execute(
        "UPDATE action_items SET is_completed = CASE WHEN is_completed = 0 THEN 1 ELSE 0 END, "
        "completed_at = CASE WHEN is_completed = 0 THEN datetime('now') ELSE NULL END, "
        "updated_at = datetime('now') WHERE id = ?",
        id));
}

sql::Status ActionItemRepository::toggle_flagged(const sql::Pool& pool, std::string_view id) {
    // Flips 0 to 1 and any other value to 0; the completion time is not touched.
    return as_status(pool.execute(
        "UPDATE action_items SET is_flagged = CASE WHEN is_flagged = 0 THEN 1 ELSE 0 END, "
        "updated_at = datetime('now') WHERE id = ?",
        id));
}

// Returns the count pool.execute reports for the delete; an id that matches no row is not an
// error.
sql::Result<std::uint64_t> ActionItemRepository::remove(const sql::Pool& pool, std::string_view id) {
    return pool.execute("DELETE FROM action_items WHERE id = ?", id);
}

sql::Result<std::uint64_t> ActionItemRepository::remove_from_meeting(const sql::Pool& pool, std::string_view id,
                                                                     std::string_view meeting_id) {
    // Both must match, so an id that belongs to another meeting is left in place.
    return pool.execute("DELETE FROM action_items WHERE id = ? AND meeting_id = ?", id, meeting_id);
}

sql::Result<std::uint64_t> ActionItemRepository::delete_for_meeting(const sql::Pool& pool,
                                                                    std::string_view meeting_id) {
    // Removes completed and open items alike; extraction rows are not touched.
    return pool.execute("DELETE FROM action_items WHERE meeting_id = ?", meeting_id);
}

sql::Result<std::optional<ExtractionJobStatus>> ActionItemRepository::get_extraction(const sql::Pool& pool,
                                                                                     std::string_view meeting_id) {
    // Gives nothing when the meeting has no extraction row.
    return decode_optional_row<ExtractionJobStatus>(pool.fetch_optional(
        "SELECT meeting_id, status, created_at, updated_at, error, raw_result, item_count "
        "FROM action_item_extractions WHERE meeting_id = ?",
        meeting_id));
}

sql::Status ActionItemRepository::mark_extraction_completed(const sql::Pool& pool, std::string_view meeting_id,
                                                            std::string_view raw_result, std::int64_t item_count) {
    // An UPDATE only: with no extraction row for the meeting, nothing is written and no row is
    // created.
    return as_status(pool.execute(
        "UPDATE action_item_extractions SET status = 'completed', raw_result = ?, item_count = ?, "
        "updated_at = datetime('now') WHERE meeting_id = ?",
        raw_result, item_count, meeting_id));
}

sql::Status ActionItemRepository::mark_extraction_failed(const sql::Pool& pool, std::string_view meeting_id,
                                                         std::string_view error) {
    // Leaves raw_result and item_count as they are; only status, error and updated_at change.
    return as_status(pool.execute(
        "UPDATE action_item_extractions SET status = 'failed', error = ?, updated_at = datetime('now') "
        "WHERE meeting_id = ?",
        error, meeting_id));
}

}  // namespace velmaris::database::repositories
