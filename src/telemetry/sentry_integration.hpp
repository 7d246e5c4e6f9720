// Connects the opt-in telemetry to the crash-report service: the service
// address (DSN) slot, the running client slot, the turning of telemetry
// events into crash reports or breadcrumbs, and the filter that lets at most
// 50 events per client through, at most 3 with the same text, with the user
// reduced to the anonymous installation id. Log target
// app_lib::telemetry::sentry_integration.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "telemetry/crash_report.hpp"
#include "telemetry/storage.hpp"

namespace velmaris::telemetry::sentry_integration {

inline constexpr std::uint32_t kMaxEventsPerClient = 50;
inline constexpr std::uint32_t kMaxEventsPerKey = 3;
inline constexpr std::size_t kKeyCharacters = 120;

struct EventFilterState {
    std::mutex lock;
    std::map<std::string, std::uint32_t> counts;
    std::uint32_t total = 0;
};

// Nothing when the event is dropped; otherwise the event with its user
// replaced by {id: installation id}.
std::optional<CrashEvent> before_send_filter(CrashEvent event, EventFilterState& state,
                                             const std::string& installation_id);

// "ollama.start_failed", …, "error.generic".
std::string dotted_event_type(TelemetryEventType type);

void set_dsn(std::string dsn);
std::string dsn();

// Starts (or restarts) the client when telemetry is on and a DSN is set.
// Error: a DSN that cannot be used.
core::Status init_crash_reporting();
bool is_initialized();
void capture_event(const TelemetryEvent& event);
void shutdown();

// The maker of clients; the default speaks the service's protocol over HTTP.
void set_client_factory(CrashClientFactory factory);

}  // namespace velmaris::telemetry::sentry_integration
