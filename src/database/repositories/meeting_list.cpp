/*
 * Runs the meeting list statements and turns each result row into a MeetingListItem by column
 * position. Both statements share one select over meetings left-joined to transcripts and add only
 * their own filter, grouping and ordering. read_items stops at the first row that cannot be read
 * and returns that error.
 */
#include "database/repositories/meeting_list.hpp"

#include "core/result.hpp"

namespace velmaris::database::repositories {
namespace {

// The left join keeps meetings that have no transcripts. For those, COUNT(t.id) gives 0 and MAX is
// NULL, which becomes an empty duration. The trailing blank is required because each caller
// appends its clauses directly.
constexpr std::string_view kListColumns =
    "SELECT m.id, m.title, m.created_at, MAX(t.audio_end_time) as duration_seconds, m.status, "
    "m.auto_summary_state, COUNT(t.id) as transcript_count, m.is_private, m.transcription_mode "
    "FROM meetings m LEFT JOIN transcripts t ON t.meeting_id = m.id ";

// Columns by position, as the list statement names them.
sql::Result<MeetingListItem> read_item(const sql::Row& row) {
    MeetingListItem item;
    // The positions 0 to 8 must follow the column order in kListColumns; reordering one without
    // the other misreads fields.
    item.id = VEL_TRY(row.get<std::string>(0));
    item.title = VEL_TRY(row.get<std::string>(1));
    item.created_at = VEL_TRY(row.get<std::string>(2));
    item.duration_seconds = VEL_TRY(row.get<std::optional<double>>(3));
    item.status = VEL_TRY(row.get<std::optional<std::string>>(4));
    item.auto_summary_state = VEL_TRY(row.get<std::optional<std::string>>(5));
    item.transcript_count = VEL_TRY(row.get<std::int64_t>(6));
    item.is_private = VEL_TRY(row.get<bool>(7));
    item.transcription_mode = VEL_TRY(row.get<std::optional<std::string>>(8));
    return item;
}

sql::Result<std::vector<MeetingListItem>> read_items(sql::Result<std::vector<sql::Row>> rows) {
    if (!rows) return sql::fail(std::move(rows).error());
    std::vector<MeetingListItem> items;
    items.reserve(rows->size());
    for (const auto& row : *rows) {
        auto item = read_item(row);
        if (!item) return sql::fail(std::move(item).error());
        items.push_back(std::move(*item));
    }
    return items;
}

}  // namespace

sql::Result<std::vector<MeetingListItem>> MeetingListRepository::list_meetings(const sql::Pool& pool) {
    // Built once, on the first call. GROUP BY m.id folds the joined transcript rows into one row
    // per meeting.
    static const std::string statement = std::string(kListColumns) + "GROUP BY m.id ORDER BY m.created_at DESC";
    return read_items(pool.fetch_all(statement));
}

sql::Result<std::vector<MeetingListItem>> MeetingListRepository::list_folder_meetings(const sql::Pool& pool,
                                                                                     std::string_view tag) {
    // json_each yields each element of the stored tag array. EXISTS keeps a meeting whose array
    // holds the tag twice to a single row, and the tag is compared exactly as passed.
    static const std::string statement =
        std::string(kListColumns) +
        "WHERE m.tags IS NOT NULL AND EXISTS (SELECT 1 FROM json_each(m.tags) WHERE value = ?) "
        "GROUP BY m.id ORDER BY m.created_at DESC";
    return read_items(pool.fetch_all(statement, tag));
}

}  // namespace velmaris::database::repositories
