// Product analytics: one event per request, sent at once to a service that
// speaks the PostHog capture protocol (`POST {host}/i/v0/e/`). No queue, no
// retry, no file: the page decides whether analytics runs (init_analytics /
// disable_analytics). Events carry the identified user's opaque id only,
// never an e-mail address. Log target app_lib::analytics::analytics.
//
// Other subsystems report through two calls:
//
//   analytics::current_analytics_client()   the client, or "Analytics client not initialized"
//   analytics::track_meeting_ended(report)  the end-of-recording summary event
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/models.hpp"
#include "net/http_client.hpp"

namespace velmaris::analytics {

using PropertyMap = std::map<std::string, std::string>;

struct AnalyticsConfig {
    std::string api_key;
    std::string host;  // the capture URL is host + "/i/v0/e/"
    bool enabled = true;
    std::chrono::milliseconds request_timeout{30'000};
};

struct AnalyticsSession {
    std::string session_id;  // "session_" + a UUID v4
    std::string user_id;
    database::DateTimeUtc start_time;
};

class AnalyticsClient {
public:
    explicit AnalyticsClient(AnalyticsConfig config);

    // Sends one event for the identified user with `app_version` and, while a
    // session is open, `session_id` and `session_duration`. Failures are logged.
    void capture(std::string_view event, std::optional<PropertyMap> properties);
    void identify(const std::string& user_id, const PropertyMap& properties);
    std::string start_session(const std::string& user_id);
    void end_session();
    void track_daily_active_user();

    bool sends() const { return connection_.has_value(); }
    bool session_active() const;
    const AnalyticsConfig& config() const { return config_; }

private:
    struct Connection {
        std::string capture_url;
        std::string api_key;
        net::HttpClient http;
    };
    // One request; errors are the "Connection Error: …" / "Serialization Error: …" texts.
    core::Status send(std::string_view event, const std::string& distinct_id, const PropertyMap& properties) const;

    AnalyticsConfig config_;
    mutable std::mutex user_lock_;
    std::optional<std::string> user_id_;
    mutable std::mutex session_lock_;
    std::optional<AnalyticsSession> session_;
    std::optional<Connection> connection_;
};

// The request body of one event, members in the protocol's order.
core::Json capture_body(std::string_view api_key, std::string_view event, std::string_view distinct_id,
                        const PropertyMap& properties);

// ANALYTICS_CLIENT.
core::Result<std::shared_ptr<AnalyticsClient>> current_analytics_client();
void install_analytics_client(std::shared_ptr<AnalyticsClient> client);  // nullptr empties the slot
std::shared_ptr<AnalyticsClient> peek_analytics_client();

// "2026-12-14T12:02:37.125+00:00".
std::string now_text();
// Shortest decimal without exponent: 3600.0 → "3600", 0.1 → "0.1".
std::string decimal_text(double value);

// What the end of a recording reports.
struct MeetingEndedReport {
    std::string transcription_provider;
    std::string transcription_model;
    std::string summary_provider;
    std::string summary_model;
    std::optional<double> total_duration_seconds;
    double active_duration_seconds = 0;
    double pause_duration_seconds = 0;
    std::string microphone_device_type;    // "Bluetooth", "Wired" or "Unknown"
    std::string system_audio_device_type;  // likewise
    std::uint64_t chunks_processed = 0;
    std::uint64_t transcript_segments_count = 0;
    bool had_fatal_error = false;
};

// Sends `meeting_ended`; the only error is "Analytics client not initialized".
core::Status track_meeting_ended(const MeetingEndedReport& report);

// "Bluetooth" when the lower-cased name holds bluetooth, airpods, beats,
// headphones, "bt " or wireless; "Wired" otherwise; "Unknown" without a device.
std::string device_kind(const std::optional<std::string>& device_name);

}  // namespace velmaris::analytics
