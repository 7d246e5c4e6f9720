// The maker's cloud service as the first source of a meeting's summary: the
// service address and credentials come afresh from the page's store files
// (settings.json: velmarisBackendUrl, velmarisApiKey; auth.json:
// accessToken); the meeting is pushed so the service knows it, then
// summarised; the reply is stored where a local summary goes and announced
// with `summary-completed`. Log target: app_lib::summary::service.
#pragma once

#include <optional>
#include <string>

#include "core/result.hpp"
#include "database/sql/pool.hpp"
#include "summary/run_tokens.hpp"
#include "summary/summary_job.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::summary {

std::optional<std::string> read_backend_url(framework::App& app);
std::optional<std::string> read_access_token(framework::App& app);
std::optional<std::string> read_api_key(framework::App& app);

// true: stored (and announced); false: the service is not configured (or its
// address is plain http to another machine); an error text otherwise. A run
// that is no longer the meeting's newest stores nothing and answers true.
core::Result<bool> cloud_summarize(framework::App& app, const database::sql::Pool& pool,
                                   const SummaryJobRequest& request, const RunToken& token);

// The title the notes carry, applied to the meeting unless the run is a
// regeneration or the user chose the title; `skip_user_log` says whether a
// kept user title is logged.
void apply_ai_title(const database::sql::Pool& pool, const std::string& meeting_id, const std::string& title,
                    bool regeneration, bool log_kept_user_title);

}  // namespace velmaris::summary
