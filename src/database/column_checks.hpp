// Start-up checks of four columns that later features rely on. Each looks at
// its table's columns and adds the column when it is absent; on a database
// that went through the migrations they find the columns and change and log
// nothing. They repair databases whose recorded migrations and actual
// columns disagree.
//
// Each returns success or its error text: "Failed to get table info: …" or
// "Failed to add <column> column: …" followed by the database's text. Log
// target app_lib::database::setup.
#pragma once

#include "core/result.hpp"
#include "database/manager.hpp"

namespace velmaris::database::setup {

core::Status ensure_tags_column(const DatabaseManager& manager);
core::Status ensure_speaker_id_column(const DatabaseManager& manager);
core::Status ensure_speaker_names_column(const DatabaseManager& manager);
core::Status ensure_word_timestamps_column(const DatabaseManager& manager);

// The four checks in order (tags, speaker_id, speaker_names,
// word_timestamps). A failing check is logged at error level as "Failed to
// ensure <column> column: <text>" and the next one still runs; start-up goes
// on whatever they give.
void ensure_columns(const DatabaseManager& manager);

}  // namespace velmaris::database::setup
