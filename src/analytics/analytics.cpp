/*
 * Sends product events as JSON posts to a capture endpoint. AnalyticsClient keeps the identified
 * user id under user_lock_ and the current session under session_lock_. capture copies both out of
 * their locks, adds the app version and session fields, and send builds the body with capture_body
 * and posts it. identify must run before capture or track_daily_active_user, which only warn until
 * a user id is set. One client is installed process-wide in a mutex-guarded slot.
 */
#include "analytics/analytics.hpp"

#include <charconv>

#include "core/log.hpp"
#include "core/uuid.hpp"

namespace velmaris::analytics {
namespace {

constexpr std::string_view kTarget = "app_lib::analytics::analytics";
constexpr const char* kAppVersion = "1.5.19";
constexpr const char* kLibName = "velmaris-native";
constexpr const char* kLibVersion = "1.0.0";

struct Slot {
    std::mutex lock;
    std::shared_ptr<AnalyticsClient> client;
};
Slot& slot() {
    static Slot s;
    return s;
}

// Truncates toward zero, so 59.9 seconds gives "59".
std::string whole_seconds_since(const database::DateTimeUtc& start) {
    const auto elapsed = database::DateTimeUtc::now().time_point() - start.time_point();
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
}

// Compared case-insensitively: Email, $EMAIL and work_email match, while email_verified does not.
bool names_an_email(const std::string& key) {
    std::string lowered = key;
    for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered == "email" || lowered == "$email" || lowered.ends_with("_email");
}

}  // namespace

std::string now_text() { return database::DateTimeUtc::now().to_sql_text(); }

// Fixed notation with the shortest digits that round-trip and no exponent: 12.5 gives "12.5" and
// 3.0 gives "3".
std::string decimal_text(double value) {
    char buffer[400];
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, done.ptr);
}

// The library fields are written after the caller's properties, so a property named $lib or
// $lib_version is overwritten; timestamp is sent as JSON null.
core::Json capture_body(std::string_view api_key, std::string_view event, std::string_view distinct_id,
                        const PropertyMap& properties) {
    core::Json props = core::Json::object();
    // Users are known by their opaque id only: an e-mail address never leaves.
    for (const auto& [key, value] : properties)
        if (!names_an_email(key)) props[key] = value;
    props["$lib"] = kLibName;
    props["$lib_version"] = kLibVersion;
    props["$lib_version__major"] = 1;
    props["$lib_version__minor"] = 0;
    props["$lib_version__patch"] = 0;
    core::Json body = core::Json::object();
    body["api_key"] = api_key;
    body["event"] = event;
    body["$distinct_id"] = distinct_id;
    body["properties"] = std::move(props);
    body["timestamp"] = nullptr;
    return body;
}

// With analytics disabled or an empty API key no connection is built, and capture and identify
// then return at once. send dereferences connection_, so it is reached only after those checks.
AnalyticsClient::AnalyticsClient(AnalyticsConfig config) : config_(std::move(config)) {
    if (config_.enabled && !config_.api_key.empty()) {
        net::ClientOptions options;
        options.total_timeout = config_.request_timeout;
        connection_.emplace(Connection{config_.host + "/i/v0/e/", config_.api_key, net::HttpClient(options)});
    }
}

core::Status AnalyticsClient::send(std::string_view event, const std::string& distinct_id,
                                   const PropertyMap& properties) const {
    // Serialisation exceptions become a failed status instead of escaping.
    std::string body;
    try {
        body = core::to_compact_text(capture_body(connection_->api_key, event, distinct_id, properties));
    } catch (const std::exception& e) {
        return core::fail(std::string("Serialization Error: ") + e.what());
    }
    net::Request request{.method = net::Method::Post,
                         .url = connection_->capture_url,
                         .headers = {{"Content-Type", "application/json"}},
                         .body = std::move(body)};
    // Any reply counts as delivered; its body is not read.
    if (auto sent = connection_->http.send(request); !sent)
        return core::fail("Connection Error: " + sent.error().message);
    return core::ok();
}

// Each lock is held only to copy its value, so the network post runs with neither lock held. The
// session fields overwrite any property of the same name that the caller passed.
void AnalyticsClient::capture(std::string_view event, std::optional<PropertyMap> properties) {
    if (!connection_) return;
    std::optional<std::string> distinct_id;
    {
        std::lock_guard guard(user_lock_);
        distinct_id = user_id_;
    }
    if (!distinct_id) {
        core::log::warn(kTarget, "Attempted to track event '{}' before user identification", event);
        return;
    }
    PropertyMap map = properties ? std::move(*properties) : PropertyMap{};
    map["app_version"] = kAppVersion;
    {
        std::lock_guard guard(session_lock_);
        if (session_) {
            map["session_id"] = session_->session_id;
            map["session_duration"] = whole_seconds_since(session_->start_time);
        }
    }
    if (auto sent = send(event, *distinct_id, map); !sent)
        core::log::warn(kTarget, "Failed to track event {}: {}", event, sent.error().message);
}

// The user id is stored before sending, so later captures use it even if this post fails; that
// failure goes to stderr, not the log.
void AnalyticsClient::identify(const std::string& user_id, const PropertyMap& properties) {
    if (!connection_) return;
    {
        std::lock_guard guard(user_lock_);
        user_id_ = user_id;
    }
    if (auto sent = send("$identify", user_id, properties); !sent)
        std::fprintf(stderr, "Failed to identify user: %s\n", sent.error().message.c_str());
}

// The session is stored before capture runs, so session_started carries the new id and a duration
// near "0" from the session fields.
std::string AnalyticsClient::start_session(const std::string& user_id) {
    AnalyticsSession session{"session_" + core::new_uuid_v4(), user_id, database::DateTimeUtc::now()};
    const std::string id = session.session_id;
    {
        std::lock_guard guard(session_lock_);
        session_ = std::move(session);
    }
    capture("session_started", PropertyMap{{"session_id", id}, {"timestamp", now_text()}});
    return id;
}

// The session is cleared before capture, so capture adds no session fields of its own; the ended
// duration is passed explicitly instead.
void AnalyticsClient::end_session() {
    std::optional<AnalyticsSession> ended;
    {
        std::lock_guard guard(session_lock_);
        ended = std::exchange(session_, std::nullopt);
    }
    if (!ended) return;
    capture("session_ended", PropertyMap{{"session_id", ended->session_id},
                                         {"session_duration", whole_seconds_since(ended->start_time)},
                                         {"timestamp", now_text()}});
}

void AnalyticsClient::track_daily_active_user() {
    std::optional<std::string> distinct_id;
    {
        std::lock_guard guard(user_lock_);
        distinct_id = user_id_;
    }
    if (!distinct_id) {
        core::log::warn(kTarget, "Attempted to track daily active user before user identification");
        return;
    }
    const auto now = now_text();
    // date takes the first ten characters of the timestamp text.
    capture("daily_active_user", PropertyMap{{"user_id", *distinct_id}, {"date", now.substr(0, 10)}, {"timestamp", now}});
}

bool AnalyticsClient::session_active() const {
    std::lock_guard guard(session_lock_);
    return session_.has_value();
}

core::Result<std::shared_ptr<AnalyticsClient>> current_analytics_client() {
    auto client = peek_analytics_client();
    if (!client) return core::fail("Analytics client not initialized");
    return client;
}

std::shared_ptr<AnalyticsClient> peek_analytics_client() {
    std::lock_guard guard(slot().lock);
    return slot().client;
}

// The replaced client is moved into previous and released only after the guard ends, so its
// destructor never runs under the slot lock.
void install_analytics_client(std::shared_ptr<AnalyticsClient> client) {
    std::shared_ptr<AnalyticsClient> previous;
    {
        std::lock_guard guard(slot().lock);
        previous = std::exchange(slot().client, std::move(client));
    }
}

// Fails only when no client is installed. Numbers go as text, and total_duration_seconds is added
// only when it is known.
core::Status track_meeting_ended(const MeetingEndedReport& r) {
    const auto client = VEL_TRY(current_analytics_client());
    PropertyMap map{{"transcription_provider", r.transcription_provider},
                    {"transcription_model", r.transcription_model},
                    {"summary_provider", r.summary_provider},
                    {"summary_model", r.summary_model},
                    {"active_duration_seconds", decimal_text(r.active_duration_seconds)},
                    {"pause_duration_seconds", decimal_text(r.pause_duration_seconds)},
                    {"microphone_device_type", r.microphone_device_type},
                    {"system_audio_device_type", r.system_audio_device_type},
                    {"chunks_processed", std::to_string(r.chunks_processed)},
                    {"transcript_segments_count", std::to_string(r.transcript_segments_count)},
                    {"had_fatal_error", r.had_fatal_error ? "true" : "false"},
                    {"timestamp", now_text()}};
    if (r.total_duration_seconds) map["total_duration_seconds"] = decimal_text(*r.total_duration_seconds);
    client->capture("meeting_ended", std::move(map));
    return core::ok();
}

// A null name gives Unknown. Any other name is Bluetooth if its lower-case form contains one of
// the words, including "bt " with its space, so "BT Speaker" matches while "USB Mic" gives Wired.
std::string device_kind(const std::optional<std::string>& device_name) {
    if (!device_name) return "Unknown";
    std::string lowered = *device_name;
    for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"bluetooth", "airpods", "beats", "headphones", "bt ", "wireless"})
        if (lowered.find(word) != std::string::npos) return "Bluetooth";
    return "Wired";
}

}  // namespace velmaris::analytics
