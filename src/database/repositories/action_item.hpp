// Action items (`action_items`), whether extracted from a meeting or added
// by hand, and the state of each meeting's extraction job
// (`action_item_extractions`). Time stamps of these tables are the engine's
// datetime('now') text. Every ordered list puts priorities as high, medium,
// low, with unknown words ordered like medium.
//
// Stateless; one statement per operation (one transaction for a batch);
// errors are the access layer's, unchanged, and nothing is logged here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "database/repositories/row_record.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::database::repositories {

// One row of `action_items`; its JSON keys are camelCase, absent values null.
struct ActionItem {
    std::string id;  // "ai-" + UUID
    std::optional<std::string> meeting_id;
    std::string text;
    bool is_completed = false;
    bool is_flagged = false;
    std::string priority;  // "high", "medium" or "low"
    std::int64_t sort_order = 0;
    std::string created_at;
    std::optional<std::string> completed_at;
    std::string updated_at;
    std::optional<std::string> due_date;  // YYYY-MM-DD
    friend bool operator==(const ActionItem&, const ActionItem&) = default;
};

// One item of an extraction batch.
struct NewActionItem {
    std::string text;
    std::string priority;
    std::int64_t sort_order = 0;
};

// One row of `action_item_extractions`.
struct ExtractionJobStatus {
    std::string meeting_id;
    std::string status;  // "pending", "running", "completed", "failed"
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> error;
    std::optional<std::string> raw_result;  // the model's reply as received
    std::int64_t item_count = 0;
};

struct ActionItemRepository {
    // Open first, then by priority, then newest first.
    static sql::Result<std::vector<ActionItem>> list_all(const sql::Pool& pool);
    static sql::Result<std::vector<ActionItem>> list_open(const sql::Pool& pool);
    // Open first, then by priority, then by sort order.
    static sql::Result<std::vector<ActionItem>> list_for_meeting(const sql::Pool& pool, std::string_view meeting_id);
    // Open items due on or before `date` (YYYY-MM-DD, compared as text),
    // earliest first, ties by priority.
    static sql::Result<std::vector<ActionItem>> list_due(const sql::Pool& pool, std::string_view date);
    static sql::Result<std::int64_t> count_open(const sql::Pool& pool);

    // Stores an item (sort order 0) and answers it as read back. Text and
    // priority are stored as given; checking them is the caller's.
    static sql::Result<ActionItem> add_item(const sql::Pool& pool, const std::optional<std::string>& meeting_id,
                                            std::string_view text, std::string_view priority);
    // Stores the batch in one transaction: all or nothing. Answers the new
    // ids in input order.
    static sql::Result<std::vector<std::string>> insert_items(const sql::Pool& pool, std::string_view meeting_id,
                                                              const std::vector<NewActionItem>& items);
    // One transaction: removes the meeting's open items whose text is one of
    // `replaced_texts` (what the previous extraction stored), then stores
    // the batch. Completed items and every other item stay. Answers the new
    // ids in input order; on failure nothing changes.
    static sql::Result<std::vector<std::string>> replace_items(const sql::Pool& pool, std::string_view meeting_id,
                                                               const std::vector<std::string>& replaced_texts,
                                                               const std::vector<NewActionItem>& items);

    // The updates below succeed without effect for an unknown id.
    static sql::Status set_priority(const sql::Pool& pool, std::string_view id, std::string_view priority);
    static sql::Status set_due_date(const sql::Pool& pool, std::string_view id,
                                    const std::optional<std::string>& due_date);
    // Flips completion in one statement: completing sets `completed_at`,
    // reopening clears it.
    static sql::Status toggle_completed(const sql::Pool& pool, std::string_view id);
    static sql::Status toggle_flagged(const sql::Pool& pool, std::string_view id);

    // Answer the rows deleted.
    static sql::Result<std::uint64_t> remove(const sql::Pool& pool, std::string_view id);
    // Only when the item belongs to that meeting.
    static sql::Result<std::uint64_t> remove_from_meeting(const sql::Pool& pool, std::string_view id,
                                                          std::string_view meeting_id);
    static sql::Result<std::uint64_t> delete_for_meeting(const sql::Pool& pool, std::string_view meeting_id);

    static sql::Result<std::optional<ExtractionJobStatus>> get_extraction(const sql::Pool& pool,
                                                                          std::string_view meeting_id);
    // Neither creates the row: without one they change nothing.
    static sql::Status mark_extraction_completed(const sql::Pool& pool, std::string_view meeting_id,
                                                 std::string_view raw_result, std::int64_t item_count);
    static sql::Status mark_extraction_failed(const sql::Pool& pool, std::string_view meeting_id,
                                              std::string_view error);
};

template <>
struct RowColumns<ActionItem> {
    static auto columns() {
        using R = ActionItem;
        return std::make_tuple(column("id", &R::id), column("meeting_id", &R::meeting_id), column("text", &R::text),
                               column("is_completed", &R::is_completed), column("is_flagged", &R::is_flagged),
                               column("priority", &R::priority), column("sort_order", &R::sort_order),
                               column("created_at", &R::created_at), column("completed_at", &R::completed_at),
                               column("updated_at", &R::updated_at), column("due_date", &R::due_date));
    }
};

template <>
struct RowColumns<ExtractionJobStatus> {
    static auto columns() {
        using R = ExtractionJobStatus;
        return std::make_tuple(column("meeting_id", &R::meeting_id), column("status", &R::status),
                               column("created_at", &R::created_at), column("updated_at", &R::updated_at),
                               column("error", &R::error), column("raw_result", &R::raw_result),
                               column("item_count", &R::item_count));
    }
};

}  // namespace velmaris::database::repositories

VEL_DESCRIBE_RECORD(velmaris::database::repositories::ActionItem, "ActionItem", required("id", &S::id),
                    optional("meetingId", &S::meeting_id), required("text", &S::text),
                    required("isCompleted", &S::is_completed), required("isFlagged", &S::is_flagged),
                    required("priority", &S::priority), required("sortOrder", &S::sort_order),
                    required("createdAt", &S::created_at), optional("completedAt", &S::completed_at),
                    required("updatedAt", &S::updated_at), optional("dueDate", &S::due_date));
