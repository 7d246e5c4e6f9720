/*
 * Registers the telemetry page commands and the start-up routine. Two process-wide objects are
 * shared: the settings behind telemetry_settings() and the event queue behind telemetry_queue(),
 * each with its own readers-writer lock. Reads take the shared lock and changes take the exclusive
 * one. Track commands check the settings gate, send the event to crash reporting and queue it.
 * Enabling saves consent before crash reporting and sync start; disabling records its event and
 * forces a sync before sync stops and the setting is saved off.
 */
#include "telemetry/commands.hpp"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "core/deployment.hpp"
#include "core/log.hpp"
#include "framework/invocation.hpp"
#include "records/notification_records.hpp"
#include "telemetry/consent.hpp"
#include "telemetry/sentry_integration.hpp"
#include "telemetry/storage.hpp"
#include "telemetry/sync.hpp"

namespace velmaris::telemetry {
namespace {

using framework::Invocation;
constexpr const char* kTarget = "app_lib::telemetry::commands";
constexpr const char* kAppVersion = "1.5.19";

using Context = std::map<std::string, std::string>;

// Takes the queue's exclusive lock for the push, so concurrent track and consent calls serialize
// here.
void push_event(TelemetryEvent event) {
    auto& shared = telemetry_queue();
    std::unique_lock write(shared.lock);
    shared.queue.push(std::move(event));
}

struct Gate {
    bool enabled = false;
    bool debug = false;
};
// Copies both switches under the read lock, so the lock is released before any event is built.
Gate read_gate() {
    auto& shared = telemetry_settings();
    std::shared_lock read(shared.lock);
    return {shared.settings.enabled, shared.settings.include_debug_events};
}

// The three track commands: arguments first, then the gate, then the event.
core::Result<core::Json> track(Invocation& inv, const char* type_key, TelemetrySeverity severity) {
    // Arguments are read before the gate, so a missing type or message fails the command even with
    // telemetry off.
    const auto type_text = VEL_TRY(inv.arg<std::string>(type_key));
    auto message = VEL_TRY(inv.arg<std::string>("message"));
    auto component = VEL_TRY(inv.optional_arg<std::string>("component"));
    std::optional<std::string> error_code;
    // Only error tracking reads errorCode; for other severities it stays empty even if the page
    // sends it.
    if (severity == TelemetrySeverity::Error) error_code = VEL_TRY(inv.optional_arg<std::string>("errorCode"));
    auto context = VEL_TRY(inv.optional_arg<Context>("context"));

    const auto gate = read_gate();
    // Info events need both enabled and debug events on. Warnings and errors need only enabled.
    const bool open = severity == TelemetrySeverity::Info ? gate.enabled && gate.debug : gate.enabled;
    // A gated-off call and a recorded one both answer null, so the page cannot tell them apart.
    if (!open) return core::Json(nullptr);

    auto event = TelemetryEvent::make(event_type_from_text(type_text), severity, std::move(message));
    event.component = std::move(component);
    event.error_code = std::move(error_code);
    if (context)
        for (auto& [key, value] : *context) event.with_context(key, value);
    sentry_integration::capture_event(event);
    push_event(std::move(event));
    return core::Json(nullptr);
}

// Consent events are pushed directly and never pass the Info gate that track applies, so they are
// queued even with debug events off.
TelemetryEvent consent_event(const char* message, const char* action) {
    auto event = TelemetryEvent::make(TelemetryEventType::FeatureUsed, TelemetrySeverity::Info, message);
    event.component = "telemetry";
    event.with_context("action", action);
    return event;
}

template <class Change>
core::Status change_settings(Change change) {
    auto& shared = telemetry_settings();
    std::unique_lock write(shared.lock);
    change(shared.settings);
    return shared.settings.save();
}

core::Status telemetry_enable(Invocation&) {
    core::log::info(kTarget, "User enabling telemetry");
    // If saving consent fails, the command stops here, before crash reporting or sync starts.
    VEL_TRY_STATUS(change_settings([](TelemetrySettings& s) { s.grant_consent(kAppVersion); }));
    if (auto started = sentry_integration::init_crash_reporting(); !started)
        core::log::info(kTarget, "Sentry initialization skipped: {}", started.error().message);
    TelemetrySyncManager::instance().start();
    auto event = consent_event("User enabled telemetry", "enabled");
    // A copy is queued because the same event is captured afterwards.
    push_event(event);
    sentry_integration::capture_event(event);
    return core::ok();
}

core::Status telemetry_disable(Invocation&) {
    core::log::info(kTarget, "User disabling telemetry");
    // The event is recorded while telemetry is still on, and it is queued before force_sync runs.
    auto event = consent_event("User disabled telemetry", "disabled");
    sentry_integration::capture_event(event);
    push_event(std::move(event));
    (void)TelemetrySyncManager::instance().force_sync();
    TelemetrySyncManager::instance().stop();
    sentry_integration::shutdown();
    return change_settings([](TelemetrySettings& s) { s.enabled = false; });
}

core::Status telemetry_set_debug_events(Invocation& inv) {
    const bool include = VEL_TRY(inv.arg<bool>("include"));
    return change_settings([include](TelemetrySettings& s) { s.include_debug_events = include; });
}

core::Result<core::Json> telemetry_get_settings(Invocation&) {
    auto& shared = telemetry_settings();
    TelemetrySettings copy;
    {
        std::shared_lock read(shared.lock);
        // Only the copy is taken under the lock; the conversion to JSON happens after release.
        copy = shared.settings;
    }
    return core::record::to_json(copy);
}

core::Result<core::Json> telemetry_get_status(Invocation&) {
    auto& settings = telemetry_settings();
    auto& queue = telemetry_queue();
    records::TelemetryStatus status;
    {
        // The settings lock is taken before the queue lock. Both are held, so the status is one
        // consistent snapshot.
        std::shared_lock read_settings(settings.lock);
        std::shared_lock read_queue(queue.lock);
        status.enabled = settings.settings.enabled;
        status.installation_id = settings.settings.installation_id;
        status.include_debug_events = settings.settings.include_debug_events;
        status.queue_stats = queue.queue.stats();
    }
    return core::record::to_json(status);
}

core::Result<core::Json> telemetry_sync(Invocation&) {
    // A failed sync is returned as the command's error.
    return core::record::to_json(VEL_TRY(TelemetrySyncManager::instance().force_sync()));
}

core::Status telemetry_set_dsn(Invocation& inv) {
    auto dsn = VEL_TRY(inv.arg<std::string>("dsn"));
    core::log::info(kTarget, "Setting Sentry DSN");
    // The DSN text is passed on here without any check.
    sentry_integration::set_dsn(std::move(dsn));
    return core::ok();
}

core::Result<core::Json> telemetry_get_queue_stats(Invocation&) {
    auto& shared = telemetry_queue();
    QueueStats stats;
    {
        std::shared_lock read(shared.lock);
        stats = shared.queue.stats();
    }
    return core::record::to_json(stats);
}

core::Status telemetry_clear_queue(Invocation&) {
    core::log::info(kTarget, "Clearing telemetry queue");
    auto& shared = telemetry_queue();
    std::unique_lock write(shared.lock);
    shared.queue.clear();
    return core::ok();
}

}  // namespace

core::Status init_telemetry() {
    core::log::info(kTarget, "Initializing telemetry system (Sentry)");
    // The DSN is installed even when telemetry is off, so a later telemetry_enable can start crash
    // reporting with it.
    sentry_integration::set_dsn(core::process_deployment_settings().crash_report_dsn);
    if (!telemetry_enabled()) {
        core::log::info(kTarget, "Telemetry is disabled (opt-in required)");
        return core::ok();
    }
    core::log::info(kTarget, "Telemetry is enabled, initializing Sentry");
    if (auto started = sentry_integration::init_crash_reporting(); !started)
        core::log::info(kTarget, "Sentry initialization skipped: {}", started.error().message);
    TelemetrySyncManager::instance().start();
    return core::ok();
}

// The first attach that fails stops registration, and the remaining commands stay unattached.
core::Status attach_telemetry_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("telemetry_track_info",
                                   [](Invocation& inv) { return track(inv, "infoType", TelemetrySeverity::Info); }));
    VEL_TRY_STATUS(registry.attach(
        "telemetry_track_warning", [](Invocation& inv) { return track(inv, "warningType", TelemetrySeverity::Warning); }));
    VEL_TRY_STATUS(registry.attach(
        "telemetry_track_error", [](Invocation& inv) { return track(inv, "errorType", TelemetrySeverity::Error); }));
    VEL_TRY_STATUS(registry.attach("telemetry_get_queue_stats", telemetry_get_queue_stats));
    VEL_TRY_STATUS(registry.attach("telemetry_clear_queue", telemetry_clear_queue));
    VEL_TRY_STATUS(registry.attach("telemetry_enable", telemetry_enable));
    VEL_TRY_STATUS(registry.attach("telemetry_disable", telemetry_disable));
    VEL_TRY_STATUS(registry.attach("telemetry_set_debug_events", telemetry_set_debug_events));
    VEL_TRY_STATUS(registry.attach("telemetry_get_settings", telemetry_get_settings));
    VEL_TRY_STATUS(registry.attach("telemetry_get_status", telemetry_get_status));
    VEL_TRY_STATUS(registry.attach("telemetry_sync", telemetry_sync));
    VEL_TRY_STATUS(registry.attach("telemetry_set_dsn", telemetry_set_dsn));
    VEL_TRY_STATUS(registry.attach("telemetry_init", [](Invocation&) -> core::Status { return init_telemetry(); }));
    return core::ok();
}

}  // namespace velmaris::telemetry
