// Finishing a meeting whose segments are stored but whose save with summary
// never ran (the program ended during the recording, or the recording was
// stopped while paused after every segment was saved): the audio
// checkpoints are joined into the meeting's audio file, the summary is
// requested through the transcript save's own request (conditional
// auto_summary_state moves, the job started detached), the page hears
// `finalization-complete`, and the persisted paused state is removed.
// The meeting's `status` is never changed.
#pragma once

#include <string>

#include "core/result.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::system {

// Errors: "Failed to get transcripts: {}", "Failed to clear paused state: {}".
core::Status finalize_orphaned_meeting(framework::App& app, const database::sql::Pool& pool,
                                       const std::string& meeting_id);

}  // namespace velmaris::system
