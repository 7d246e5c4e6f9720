// The meeting library's list rows: every meeting (newest first) or the
// meetings of one folder tag, each with its longest end time and its number
// of transcript rows from one grouped statement. Stateless; errors are the
// access layer's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::database::repositories {

// One meeting in a list; every key is written, an absent value as null.
struct MeetingListItem {
    std::string id;
    std::string title;
    std::string created_at;  // the stored text, unchanged
    std::optional<double> duration_seconds;
    std::optional<std::string> status;
    std::optional<std::string> auto_summary_state;
    std::optional<std::int64_t> transcript_count;
    bool is_private = false;
    std::optional<std::string> transcription_mode;
    friend bool operator==(const MeetingListItem&, const MeetingListItem&) = default;
};

struct MeetingListRepository {
    // Every meeting, newest `created_at` (as stored text) first.
    static sql::Result<std::vector<MeetingListItem>> list_meetings(const sql::Pool& pool);
    // The meetings whose tag list holds `tag`, each once, newest first.
    static sql::Result<std::vector<MeetingListItem>> list_folder_meetings(const sql::Pool& pool, std::string_view tag);
};

}  // namespace velmaris::database::repositories

VEL_DESCRIBE_RECORD(velmaris::database::repositories::MeetingListItem, "MeetingListItem", required("id", &S::id),
                    required("title", &S::title), required("created_at", &S::created_at),
                    optional("duration_seconds", &S::duration_seconds), optional("status", &S::status),
                    optional("auto_summary_state", &S::auto_summary_state),
                    optional("transcript_count", &S::transcript_count), required("is_private", &S::is_private),
                    optional("transcription_mode", &S::transcription_mode));
