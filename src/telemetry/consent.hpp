// The telemetry settings file `telemetry-settings.json`: whether error
// telemetry is on (it is opt-in), the anonymous installation identifier and
// the record of the user's consent.
//
// The file is written pretty, atomically (a temporary file in the same
// folder renamed over it) and with mode 0600. Loading never fails: a
// missing, unreadable or unparsable file is replaced by the settings of a
// new installation (telemetry off, no consent, a fresh identifier).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/record.hpp"
#include "core/result.hpp"

namespace velmaris::telemetry {

struct TelemetrySettings {
    bool enabled = false;
    std::string installation_id;
    bool include_debug_events = false;
    std::optional<std::string> consent_timestamp;  // RFC 3339, UTC; the key is left out when absent
    std::optional<std::string> consent_version;    // the application version at consent; likewise
    std::uint64_t last_sync_sequence = 0;

    // Telemetry off, no consent, a new random installation identifier.
    static TelemetrySettings new_installation();

    // From settings_file_path(), or from `file`.
    static TelemetrySettings load();
    static TelemetrySettings load_from(const std::filesystem::path& file);

    // Errors: "Failed to create settings directory: …", "Failed to write telemetry settings: …".
    core::Status save() const;
    core::Status save_to(const std::filesystem::path& file) const;

    // Turns telemetry on and records when and under which version the user
    // agreed. Changes this value only; save() writes it.
    void grant_consent(std::string_view app_version,
                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
};

// Start-up: the settings file is `telemetry-settings.json` in the
// application-data folder. The first call wins; later ones are dropped.
void telemetry_settings_path(const std::filesystem::path& app_data_dir);

// The set path, or the fallback of file_paths.hpp before start-up set it.
std::filesystem::path settings_file_path();

// TELEMETRY_SETTINGS: the settings of the process behind their readers-writer
// lock, loaded with TelemetrySettings::load() on first use. The in-memory
// value is authoritative; every change is saved from it.
struct SharedSettings {
    mutable std::shared_mutex lock;
    TelemetrySettings settings;
};
SharedSettings& telemetry_settings();

// The `enabled` switch, read under the settings' read lock.
bool telemetry_enabled();

// "2024-05-01T09:30:00Z", with 3, 6 or 9 fraction digits when the time has them.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

}  // namespace velmaris::telemetry

VEL_DESCRIBE_RECORD(velmaris::telemetry::TelemetrySettings, "TelemetrySettings", defaulted("enabled", &S::enabled),
                    defaulted("installation_id", &S::installation_id),
                    defaulted("include_debug_events", &S::include_debug_events),
                    optional_omitted("consent_timestamp", &S::consent_timestamp),
                    optional_omitted("consent_version", &S::consent_version),
                    defaulted("last_sync_sequence", &S::last_sync_sequence));
