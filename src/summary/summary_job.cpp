#include "summary/summary_job.hpp"

#include <mutex>

#include "summary/service.hpp"

namespace velmaris::summary {
namespace {


std::mutex& launcher_mutex() {
    static std::mutex mutex;
    return mutex;
}

SummaryJobLauncher& launcher_slot() {
    static SummaryJobLauncher launcher = process_meeting_summary;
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
    launcher_slot() = launcher ? std::move(launcher) : SummaryJobLauncher(process_meeting_summary);
    return previous;
}

}  // namespace velmaris::summary
