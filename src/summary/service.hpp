// The summary job of one meeting, run in the background after the caller
// moved the meeting to "running" and reset its process row to "PENDING".
// A meeting that is not private is first offered to the cloud service; a
// private one runs locally inside the privacy scope (so on-device work is
// allowed while the cloud route is active). The local path writes the notes
// through the meeting's template, takes the AI title, stores the result
// document, sets "completed", shows "Notes ready!" and emits
// `action-items-extraction-ready`. Failures are recorded in the process row
// and set "failed". Only the meeting's newest run records anything.
// Log target: app_lib::summary::service.
#pragma once

#include <string>

#include "database/sql/pool.hpp"
#include "summary/summary_job.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::summary {

// The entry point; the default summary job launcher.
void process_meeting_summary(framework::App& app, database::sql::Pool pool, SummaryJobRequest request);

// Records the failure: status "failed" with the text, auto_summary_state "failed".
void mark_process_failed(const database::sql::Pool& pool, const std::string& meeting_id, const std::string& error);

}  // namespace velmaris::summary
