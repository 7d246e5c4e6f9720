// The telemetry sync manager: hands the queued, unsynced telemetry events to
// the crash-report client every 300 seconds while telemetry is on (the first
// run right after the start), and at once on request; then marks them synced
// and removes synced events older than seven days. Log target
// app_lib::telemetry::sync.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/record.hpp"
#include "records/command_results.hpp"
#include "core/result.hpp"

namespace velmaris::telemetry {

using records::SyncStats;  // events_failed stays 0: handing an event over cannot fail

class TelemetrySyncManager {
public:
    static TelemetrySyncManager& instance();

    // Starts the periodic loop unless it runs.
    void start();
    // The loop ends at its next wake-up.
    void stop();
    // One run now; "Telemetry is disabled" while telemetry is off.
    core::Result<SyncStats> force_sync();
    static SyncStats sync_once();

    bool running() const { return running_->load(); }
    // The period between runs (300 seconds) and whether the first run comes
    // at once (it does); tests change both.
    void set_interval(std::chrono::milliseconds interval, bool first_at_once = true) {
        interval_ms_ = interval.count();
        first_at_once_ = first_at_once;
    }

private:
    static void run(std::shared_ptr<std::atomic<bool>> running, std::shared_ptr<std::atomic<std::uint64_t>> generation,
                    std::uint64_t mine, std::atomic<std::int64_t>* interval_ms, bool first_at_once);

    std::mutex mutex_;
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::uint64_t>> generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::atomic<std::int64_t> interval_ms_{300'000};
    std::atomic<bool> first_at_once_{true};
};

}  // namespace velmaris::telemetry

