// The process-wide telemetry values on files of a private folder: the
// settings and queue paths are set once per test process, and each test
// starts from fresh settings, an empty queue and a recording crash client.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "telemetry/consent.hpp"
#include "telemetry/crash_report.hpp"
#include "telemetry/sentry_integration.hpp"
#include "telemetry/storage.hpp"
#include "telemetry/sync.hpp"

namespace velmaris::telemetry::testing {

// What the program handed to the crash-report client.
class RecordingCrashClient final : public CrashReportClient {
public:
    // Captures pass through before_send as a real client's would; events it refuses are dropped,
    // and the rest are kept.
    explicit RecordingCrashClient(CrashClientOptions options) : options(std::move(options)) {}
    void add_breadcrumb(CrashBreadcrumb breadcrumb) override {
        std::lock_guard guard(lock);
        breadcrumbs.push_back(std::move(breadcrumb));
    }
    void capture(CrashEvent event) override {
        if (options.before_send) {
            auto kept = options.before_send(std::move(event));
            if (!kept) return;
            event = std::move(*kept);
        }
        std::lock_guard guard(lock);
        events.push_back(std::move(event));
    }
    void close() override { closed = true; }

    CrashClientOptions options;
    // Guards breadcrumbs and events; closed is set without it.
    std::mutex lock;
    std::vector<CrashBreadcrumb> breadcrumbs;
    std::vector<CrashEvent> events;
    bool closed = false;
};

// The static folder lives for the whole process, and call_once points both global paths at it only
// once; since the first folder set wins, later calls could not move them anyway.
inline const std::filesystem::path& telemetry_folder() {
    static velmaris::testing::TempDir folder("velmaris-telemetry");
    static std::once_flag once;
    std::call_once(once, [] {
        telemetry_settings_path(folder.path());
        telemetry_queue_path(folder.path());
    });
    return folder.path();
}

class TelemetryFixture {
public:
    // Each test starts from a deleted queue file, fresh settings without consent and a queue
    // loaded from that absent file, each swapped in under its write lock.
    TelemetryFixture() {
        telemetry_folder();
        std::filesystem::remove(queue_file_path());
        {
            auto& shared = telemetry_settings();
            std::unique_lock write(shared.lock);
            shared.settings = TelemetrySettings::new_installation();
        }
        {
            auto& shared = telemetry_queue();
            std::unique_lock write(shared.lock);
            shared.queue = TelemetryQueue::load(queue_file_path());
        }
        // The periodic loop never runs during a test; tests sync on demand.
        TelemetrySyncManager::instance().set_interval(std::chrono::hours(1), false);
        // Shuts down any client left by an earlier test and clears the DSN before installing the
        // recording factory.
        sentry_integration::shutdown();
        sentry_integration::set_dsn("");
        // The factory captures this and records each client it makes; the destructor resets it to
        // nullptr so it never outlives the fixture.
        sentry_integration::set_client_factory([this](CrashClientOptions options) {
            auto client = std::make_shared<RecordingCrashClient>(std::move(options));
            clients.push_back(client);
            return core::Result<std::shared_ptr<CrashReportClient>>(client);
        });
    }
    ~TelemetryFixture() {
        TelemetrySyncManager::instance().stop();
        sentry_integration::shutdown();
        sentry_integration::set_client_factory(nullptr);
    }

    std::size_t queued() {
        auto& shared = telemetry_queue();
        // A shared lock is enough, since reads only take the size.
        std::shared_lock read(shared.lock);
        return shared.queue.events().size();
    }
    // Returns a copy made under the read lock, so callers can inspect it after the lock is
    // released.
    std::vector<TelemetryEvent> queue_events() {
        auto& shared = telemetry_queue();
        std::shared_lock read(shared.lock);
        return shared.queue.events();
    }

    std::vector<std::shared_ptr<RecordingCrashClient>> clients;
};

}  // namespace velmaris::telemetry::testing
