/*
 * Runs a detached loop that periodically hands unsynced events from the shared telemetry queue to
 * the crash-report client, and also runs once on demand. Each start bumps a shared generation
 * counter and gives the new thread that number, so an older loop that has not woken yet ends
 * instead of running beside the new one. The thread keeps a raw pointer to interval_ms_, which
 * stays valid because the singleton is never deleted. sync_once copies pending events under the
 * queue's read lock, hands them over with no lock held, then takes the write lock to mark and
 * prune.
 */
#include "telemetry/sync.hpp"

#include <mutex>
#include <shared_mutex>
#include <thread>

#include "core/log.hpp"
#include "telemetry/consent.hpp"
#include "telemetry/sentry_integration.hpp"
#include "telemetry/storage.hpp"

namespace velmaris::telemetry {
namespace {
constexpr const char* kTarget = "app_lib::telemetry::sync";
}

TelemetrySyncManager& TelemetrySyncManager::instance() {
    static auto* manager = new TelemetrySyncManager();  // the loop may outlive static destruction
    return *manager;
}

void TelemetrySyncManager::start() {
    std::lock_guard guard(mutex_);
    // exchange returns the previous value, so a second start while running only warns; after stop
    // the flag is false again and start launches a fresh loop.
    if (running_->exchange(true)) {
        core::log::warn(kTarget, "Telemetry sync is already running");
        return;
    }
    core::log::info(kTarget, "Starting telemetry sync manager (Sentry)");
    // A loop of an earlier start that has not woken yet sees the new
    // generation and ends, so one loop runs.
    const auto mine = generation_->fetch_add(1) + 1;
    // first_at_once is copied once here, while the interval is reread on every wake, so
    // set_interval changes a running loop's period from its next sleep.
    std::thread(run, running_, generation_, mine, &interval_ms_, first_at_once_.load()).detach();
}

void TelemetrySyncManager::stop() {
    std::lock_guard guard(mutex_);
    running_->store(false);
}

core::Result<SyncStats> TelemetrySyncManager::force_sync() {
    std::lock_guard guard(mutex_);
    if (!telemetry_enabled()) return core::fail("Telemetry is disabled");
    return sync_once();
}

SyncStats TelemetrySyncManager::sync_once() {
    SyncStats stats;
    // Without an initialized client nothing is read or marked, so events stay queued and every
    // count is zero.
    if (!sentry_integration::is_initialized()) return stats;
    auto& shared = telemetry_queue();
    std::vector<TelemetryEvent> pending;
    {
        std::shared_lock read(shared.lock);
        pending = shared.queue.unsynced_events();
    }
    if (pending.empty()) return stats;
    core::log::info(kTarget, "Syncing {} queued telemetry events to Sentry", pending.size());
    std::vector<std::string> handed;
    for (const auto& event : pending) {
        sentry_integration::capture_event(event);
        handed.push_back(event.id);
        ++stats.events_synced;
    }
    {
        std::unique_lock write(shared.lock);
        shared.queue.mark_synced(handed);
        stats.batches_sent = 1;
    }
    {
        std::unique_lock write(shared.lock);
        shared.queue.prune_synced();
    }
    core::log::info(kTarget, "Telemetry sync complete: {} events sent to Sentry", stats.events_synced);
    return stats;
}

void TelemetrySyncManager::run(std::shared_ptr<std::atomic<bool>> running,
                               std::shared_ptr<std::atomic<std::uint64_t>> generation, std::uint64_t mine,
                               std::atomic<std::int64_t>* interval_ms, bool first_at_once) {
    auto next = std::chrono::steady_clock::now();
    if (!first_at_once) next += std::chrono::milliseconds(interval_ms->load());
    for (;;) {
        if (!running->load() || generation->load() != mine) {
            core::log::info(kTarget, "Telemetry sync manager stopped");
            return;
        }
        std::this_thread::sleep_until(next);
        // The deadline advances from the previous deadline, not from now: with 300000 ms and an
        // immediate first run the wakes fall at 0, 300 and 600 seconds however long each sync
        // takes, and a sync longer than the period makes the next sleep_until return at once.
        next += std::chrono::milliseconds(interval_ms->load());
        // Checked again because stop or a restart may have happened during the sleep.
        if (telemetry_enabled() && running->load() && generation->load() == mine) (void)sync_once();
    }
}

}  // namespace velmaris::telemetry
