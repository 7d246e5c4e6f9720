#include "database/column_checks.hpp"

#include <array>

#include "core/log.hpp"

namespace velmaris::database::setup {
namespace {

// Log target shared by every line written here.
constexpr std::string_view kTarget = "app_lib::database::setup";

struct ColumnCheck {
    std::string_view table_info;  // the PRAGMA that lists the table's columns
    std::string_view column;
    std::string_view add_column;  // the statement that adds it
    std::string_view adding;      // info line before
    std::string_view added;       // info line after
};

constexpr ColumnCheck kTags{"PRAGMA table_info(meetings)", "tags",
                            "ALTER TABLE meetings ADD COLUMN tags TEXT DEFAULT '[]'",
                            "Adding tags column to meetings table", "Tags column added successfully"};
constexpr ColumnCheck kSpeakerId{"PRAGMA table_info(transcripts)", "speaker_id",
                                 "ALTER TABLE transcripts ADD COLUMN speaker_id TEXT",
                                 "Adding speaker_id column to transcripts table",
                                 "speaker_id column added successfully"};
constexpr ColumnCheck kSpeakerNames{"PRAGMA table_info(meetings)", "speaker_names",
                                    "ALTER TABLE meetings ADD COLUMN speaker_names TEXT",
                                    "Adding speaker_names column to meetings table",
                                    "speaker_names column added successfully"};
constexpr ColumnCheck kWordTimestamps{"PRAGMA table_info(transcripts)", "word_timestamps",
                                      "ALTER TABLE transcripts ADD COLUMN word_timestamps TEXT",
                                      "Adding word_timestamps column to transcripts table",
                                      "word_timestamps column added successfully"};

core::Status ensure_column(const DatabaseManager& manager, const ColumnCheck& check) {
    auto rows = manager.pool().fetch_all(check.table_info);
    if (!rows) return core::fail("Failed to get table info: " + rows.error().text());
    for (const auto& row : *rows) {
        auto name = row.get<std::string>("name");
        if (!name) return core::fail("Failed to get table info: " + name.error().text());
        if (*name == check.column) return core::ok();  // exact bytes, case included
    }
    // The adding line is logged before the ALTER and the added line only after it succeeds, so a
    // failed ALTER leaves only the first line in the log.
    core::log::info(kTarget, "{}", check.adding);
    if (auto added = manager.pool().execute(check.add_column); !added)
        return core::fail(fmt::format("Failed to add {} column: {}", check.column, added.error().text()));
    core::log::info(kTarget, "{}", check.added);
    return core::ok();
}

}  // namespace

core::Status ensure_tags_column(const DatabaseManager& manager) { return ensure_column(manager, kTags); }
core::Status ensure_speaker_id_column(const DatabaseManager& manager) { return ensure_column(manager, kSpeakerId); }
core::Status ensure_speaker_names_column(const DatabaseManager& manager) {
    return ensure_column(manager, kSpeakerNames);
}
core::Status ensure_word_timestamps_column(const DatabaseManager& manager) {
    return ensure_column(manager, kWordTimestamps);
}

void ensure_columns(const DatabaseManager& manager) {
    // Pointers to the constants keep the fixed order. A failure is logged and the loop goes on to
    // the next column.
    for (const ColumnCheck* check : {&kTags, &kSpeakerId, &kSpeakerNames, &kWordTimestamps}) {
        if (auto ensured = ensure_column(manager, *check); !ensured)
            core::log::error(kTarget, "Failed to ensure {} column: {}", check->column, ensured.error().message);
    }
}

}  // namespace velmaris::database::setup
