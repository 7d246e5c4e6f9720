// The extraction job and the additional-item scan, and the pieces both
// share: the meeting's transcript text.
//
// Log target app_lib::action_items::service.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "database/sql/pool.hpp"
#include "framework/app.hpp"

namespace velmaris::action_items {

inline constexpr std::string_view kExtractedEvent = "action-items-extracted";

enum class ExtractionMode {
    // After a summary: the new items join what the meeting has.
    Add,
    // On the page's request: once the new items are stored, the open items
    // of the previous extraction go in the same transaction; completed
    // items and items added by hand stay.
    ReplacePrevious,
};

// The speaker-labelled transcript, the chunk text, or the plain rows; none
// when the meeting has no usable transcript.
core::Result<std::optional<std::string>> load_transcript_text(const database::sql::Pool& pool,
                                                              const std::string& meeting_id);

// Both run to their end on the calling thread; the outcome shows only in
// the rows, the extraction row, the event and the log.
void run_extraction_job(framework::App& app, const database::sql::Pool& pool, const std::string& meeting_id,
                        ExtractionMode mode = ExtractionMode::Add);
void scan_additional_items(framework::App& app, const database::sql::Pool& pool, const std::string& meeting_id,
                           const std::vector<std::string>& existing_texts);

}  // namespace velmaris::action_items
