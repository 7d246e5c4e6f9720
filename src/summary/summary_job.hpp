// The door to the summary job of one meeting: what a caller hands over and
// the launcher that runs it. The transcript save (and any other caller that
// has already moved the meeting's auto_summary_state to "running") calls
// the launcher from a detached runtime task and never waits for its outcome;
// the job reports through the summary process row, auto_summary_state and
// its own events.
//
// The default launcher is the real job (summary/service.hpp); tests install
// fakes with ScopedSummaryJobLauncher. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "database/sql/pool.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::summary {

struct SummaryJobRequest {
    std::string meeting_id;
    std::string transcript;      // the meeting's transcript as one text, with speaker names
    std::string provider;
    std::string model;
    std::string custom_prompt;   // empty: none
    std::string template_id;     // empty: the default template
    std::string notes_markdown;  // the user's notes; empty: none
    bool regenerate = false;     // true keeps the meeting's existing title
};

using SummaryJobLauncher =
    std::function<void(framework::App& app, database::sql::Pool pool, SummaryJobRequest request)>;

// The launcher in force.
SummaryJobLauncher summary_job_launcher();
// Replaces it; answers the previous one.
SummaryJobLauncher install_summary_job_launcher(SummaryJobLauncher launcher);

class ScopedSummaryJobLauncher {
public:
    explicit ScopedSummaryJobLauncher(SummaryJobLauncher launcher)
        : previous_(install_summary_job_launcher(std::move(launcher))) {}
    ~ScopedSummaryJobLauncher() { install_summary_job_launcher(std::move(previous_)); }
    ScopedSummaryJobLauncher(const ScopedSummaryJobLauncher&) = delete;
    ScopedSummaryJobLauncher& operator=(const ScopedSummaryJobLauncher&) = delete;

private:
    SummaryJobLauncher previous_;
};

}  // namespace velmaris::summary
