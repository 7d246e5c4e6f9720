/*
 * Keeps one mutex-guarded launcher that defaults to spawning the real job on the runtime's
 * blocking pool. Callers fetch a copy to launch, and may swap it and get the previous one back.
 */
#include "summary/summary_job.hpp"

#include <mutex>

#include "core/runtime.hpp"
#include "summary/service.hpp"

namespace velmaris::summary {
namespace {

// The job blocks on its requests and model calls, so it runs on the blocking pool.
void launch_job(framework::App& app, database::sql::Pool pool, SummaryJobRequest request) {
    // The app is captured by reference, so it must outlive the spawned task; pool and request are
    // moved into it.
    core::runtime().spawn_blocking([&app, pool = std::move(pool), request = std::move(request)]() mutable {
        process_meeting_summary(app, std::move(pool), std::move(request));
    });
}

std::mutex& launcher_mutex() {
    static std::mutex mutex;
    return mutex;
}

SummaryJobLauncher& launcher_slot() {
    static SummaryJobLauncher launcher = launch_job;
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
    // An empty launcher restores the default, so the slot never holds an empty function.
    launcher_slot() = launcher ? std::move(launcher) : SummaryJobLauncher(launch_job);
    return previous;
}

}  // namespace velmaris::summary
