// The summary request after a transcript save: records the decision in the
// meeting's auto_summary_state (by conditional updates, so a running job is
// never overtaken), prepares the job's inputs (the transcript text with
// speaker names, the chunk row, the summary process row, the notes as
// Markdown, the template id) and starts the summary job detached. Never
// fails its caller: every failure is logged and ends the request.
#pragma once

#include <string>

#include "database/sql/pool.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::api {

void request_auto_summary(framework::App& app, const database::sql::Pool& pool, const std::string& meeting_id);

// The meeting's stored rows (by start time, unnumbered first) as one text:
// "Name: text" lines joined by "\n" when any row has a speaker, else the
// texts joined by a blank line.
std::string meeting_transcript_text(const database::sql::Pool& pool, const std::string& meeting_id);

}  // namespace velmaris::api
