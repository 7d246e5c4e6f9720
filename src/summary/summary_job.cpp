#include "summary/summary_job.hpp"

#include <mutex>

#include "core/log.hpp"
#include "database/repositories/meeting.hpp"

namespace velmaris::summary {
namespace {

constexpr std::string_view kTarget = "app_lib::summary::service";

void unavailable_job(framework::App&, database::sql::Pool pool, SummaryJobRequest request) {
    core::log::warn(kTarget, "The summary job is not part of this build yet; meeting {} is marked failed",
                    request.meeting_id);
    (void)database::repositories::MeetingsRepository::transition_auto_summary_state(pool, request.meeting_id,
                                                                                    {"running"}, "failed");
}

std::mutex& launcher_mutex() {
    static std::mutex mutex;
    return mutex;
}

SummaryJobLauncher& launcher_slot() {
    static SummaryJobLauncher launcher = unavailable_job;
    return launcher;
}

}  // namespace

SummaryJobLauncher summary_job_launcher() {
    std::lock_guard lock(launcher_mutex());
    return launcher_slot();
}

SummaryJobLauncher install_summary_job_launcher(SummaryJobLauncher launcher) {
    std::lock_guard lock(launcher_mutex());
    auto previous = std::move(launcher_slot());
    launcher_slot() = launcher ? std::move(launcher) : SummaryJobLauncher(unavailable_job);
    return previous;
}

}  // namespace velmaris::summary
