// A summary job launcher for tests: records every job it is asked to start
// and runs none. Installed for the object's life.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "core/runtime.hpp"
#include "summary/summary_job.hpp"

namespace velmaris::testing {

class FakeSummaryJobs {
public:
    FakeSummaryJobs()
        : scoped_([this](framework::App&, database::sql::Pool, summary::SummaryJobRequest request) {
              std::lock_guard lock(mutex_);
              requests_.push_back(std::move(request));
          }) {}
    // The jobs started so far, once the runtime's detached tasks have run.
    std::vector<summary::SummaryJobRequest> requests() {
        core::runtime().wait_idle(std::chrono::seconds(5));
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    std::mutex mutex_;
    std::vector<summary::SummaryJobRequest> requests_;
    summary::ScopedSummaryJobLauncher scoped_;
};

}  // namespace velmaris::testing
