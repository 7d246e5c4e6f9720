/*
 * Holds the process-wide service address, client maker and running client, each in its own locked
 * slot, and turns telemetry events into crash reports. init_crash_reporting builds options whose
 * before-send hook runs before_send_filter over a fresh count state, makes a client with the
 * current factory and swaps it in, closing any previous client. capture_event and is_initialized
 * read the client slot, and shutdown empties it.
 */
#include "telemetry/sentry_integration.hpp"

#include <shared_mutex>

#include "core/log.hpp"
#include "telemetry/consent.hpp"
#include "telemetry/crash_report_client.hpp"

namespace velmaris::telemetry::sentry_integration {
namespace {

constexpr const char* kTarget = "app_lib::telemetry::sentry_integration";
constexpr const char* kRelease = "velmaris@1.5.19";

struct DsnSlot {
    std::shared_mutex lock;
    std::string text;
};
DsnSlot& dsn_slot() {
    static DsnSlot slot;
    return slot;
}

// Callers copy the shared pointer out, so a client swapped out by init or shutdown stays alive
// while a caller still holds it.
struct ClientSlot {
    std::shared_mutex lock;
    std::shared_ptr<CrashReportClient> client;
};
ClientSlot& client_slot() {
    static ClientSlot slot;
    return slot;
}

core::Result<std::shared_ptr<CrashReportClient>> default_client(CrashClientOptions options) {
    return make_crash_report_client(std::move(options));
}

struct FactorySlot {
    std::mutex lock;
    CrashClientFactory factory = default_client;
};
FactorySlot& factory_slot() {
    static FactorySlot slot;
    return slot;
}

// The first `count` characters (code points) of UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Only bytes not of the form 10xxxxxx start a code point; reaching the (count+1)th one
        // returns the prefix before it. Example: "héllo" with count 2 counts h and the two-byte é,
        // and at index 3 the result is "hé".
        if ((byte & 0xC0) != 0x80) {
            if (seen == count) return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

std::string level_of(TelemetrySeverity severity) {
    switch (severity) {
        case TelemetrySeverity::Debug: return "debug";
        case TelemetrySeverity::Info: return "info";
        case TelemetrySeverity::Warning: return "warning";
        case TelemetrySeverity::Error: return "error";
        // Critical is sent as the service's fatal level; a value outside the five cases gives
        // error.
        case TelemetrySeverity::Critical: return "fatal";
    }
    return "error";
}

std::shared_ptr<CrashReportClient> running_client() {
    auto& slot = client_slot();
    std::shared_lock read(slot.lock);
    return slot.client;
}

}  // namespace

std::optional<CrashEvent> before_send_filter(CrashEvent event, EventFilterState& state,
                                             const std::string& installation_id) {
    // The key is the message, else the first exception's "type: value". An event with neither uses
    // the empty key, so at most three such events pass.
    std::string key;
    if (event.message) key = *event.message;
    else if (!event.exceptions.empty())
        key = event.exceptions.front().type + ": " + event.exceptions.front().value.value_or("");
    {
        std::lock_guard guard(state.lock);
        // The total cap is checked before the per-key cap, and only passing events raise either
        // count, so dropped events never use up the budget.
        if (state.total >= kMaxEventsPerClient) return std::nullopt;
        auto& count = state.counts[first_characters(key, kKeyCharacters)];
        if (count >= kMaxEventsPerKey) return std::nullopt;
        ++count;
        ++state.total;
    }
    event.user = CrashUser{installation_id, std::nullopt, std::nullopt, std::nullopt};
    return event;
}

std::string dotted_event_type(TelemetryEventType type) {
    // This case is handled separately because the underscore rule below would give
    // "generic.error".
    if (type == TelemetryEventType::GenericError) return "error.generic";
    std::string name(event_type_name(type));
    // The subsystem word, a dot, then the rest: "ollama_start_failed" → "ollama.start_failed".
    if (const auto cut = name.find('_'); cut != std::string::npos) name[cut] = '.';
    return name;
}

void set_dsn(std::string text) {
    auto& slot = dsn_slot();
    std::unique_lock write(slot.lock);
    slot.text = std::move(text);
}

std::string dsn() {
    auto& slot = dsn_slot();
    std::shared_lock read(slot.lock);
    return slot.text;
}

void set_client_factory(CrashClientFactory factory) {
    auto& slot = factory_slot();
    std::lock_guard guard(slot.lock);
    slot.factory = factory ? std::move(factory) : CrashClientFactory(default_client);
}

core::Status init_crash_reporting() {
    // Disabled telemetry or an empty DSN returns success with no client started; only a factory
    // failure is an error.
    if (!telemetry_enabled()) {
        core::log::info(kTarget, "Sentry not initialized - telemetry disabled");
        return core::ok();
    }
    const std::string address = dsn();
    if (address.empty()) {
        core::log::warn(kTarget, "Sentry DSN not configured - telemetry will be local only");
        return core::ok();
    }
    std::string installation_id;
    {
        auto& shared = telemetry_settings();
        std::shared_lock read(shared.lock);
        installation_id = shared.settings.installation_id;
    }
    // Each client gets a fresh filter state, so the per-client and per-key caps start over on
    // every initialisation.
    auto state = std::make_shared<EventFilterState>();
    CrashClientOptions options{address, kRelease, "production", std::chrono::milliseconds(2000),
                               [state, installation_id](CrashEvent event) {
                                   return before_send_filter(std::move(event), *state, installation_id);
                               }};
    CrashClientFactory factory;
    {
        auto& slot = factory_slot();
        std::lock_guard guard(slot.lock);
        // The factory is copied so that it runs outside the factory lock.
        factory = slot.factory;
    }
    auto client = factory(std::move(options));
    if (!client) return core::fail(std::move(client).error());
    std::shared_ptr<CrashReportClient> previous;
    {
        auto& slot = client_slot();
        std::unique_lock write(slot.lock);
        previous = std::exchange(slot.client, std::move(*client));
    }
    // The old client is closed only after the slot holds the new one and the write lock is
    // released, so captures are not blocked while it closes.
    if (previous) previous->close();
    core::log::info(kTarget, "Sentry initialized successfully");
    return core::ok();
}

bool is_initialized() { return running_client() != nullptr; }

void capture_event(const TelemetryEvent& event) {
    auto client = running_client();
    // Events are dropped when no client runs or when telemetry has been turned off since init.
    if (!client || !telemetry_enabled()) return;

    core::Json extra = core::Json::object();
    // platform_version is written after the context, so it overwrites a context entry with the
    // same name.
    for (const auto& [key, value] : event.context) extra[key] = value;
    if (event.platform_version) extra["platform_version"] = *event.platform_version;

    // Debug, Info and Warning become breadcrumbs only; the client attaches them to later captured
    // events.
    if (event.severity <= TelemetrySeverity::Warning) {
        client->add_breadcrumb(CrashBreadcrumb{"default", dotted_event_type(event.event_type), event.message,
                                               std::move(extra), level_of(event.severity),
                                               DateTimeUtc::now().to_json_text()});
        return;
    }
    CrashEvent report;
    report.level = level_of(event.severity);
    // With a stack trace, the message becomes "message: trace".
    report.message = event.stack_trace ? event.message + ": " + *event.stack_trace : event.message;
    report.tags["event_type"] = dotted_event_type(event.event_type);
    report.tags["platform"] = event.platform;
    if (event.architecture) report.tags["architecture"] = *event.architecture;
    if (event.component) report.tags["component"] = *event.component;
    if (event.error_code) report.tags["error_code"] = *event.error_code;
    report.extra = std::move(extra);
    client->capture(std::move(report));
}

void shutdown() {
    auto& slot = client_slot();
    std::unique_lock write(slot.lock);
    if (!slot.client) return;
    // Here close runs while the write lock is held, so running_client callers wait until it
    // returns.
    auto client = std::exchange(slot.client, nullptr);
    client->close();
    core::log::info(kTarget, "Sentry shutdown complete");
}

}  // namespace velmaris::telemetry::sentry_integration
