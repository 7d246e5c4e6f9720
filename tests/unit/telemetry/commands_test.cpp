// The telemetry commands against a recording crash-report client: nothing
// leaves before consent, the gates of the track commands, consent and its
// events, the forced sync, and the start-up.
#include <gtest/gtest.h>

#include "fakes/capture_endpoints.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"
#include "telemetry/commands.hpp"
#include "unit/telemetry/telemetry_fixture.hpp"

namespace velmaris::telemetry {
namespace {

using testing::TelemetryFixture;

// A well-formed DSN; the fixture's client factory turns it into a recording client rather than one
// that posts over HTTP.
constexpr const char* kDsn = "https://0123456789abcdef0123456789abcdef@crash.example/42";

// Members are built in declaration order, so the telemetry fixture resets the shared settings,
// queue and client factory before the headless app exists, and is destroyed after it.
class TelemetryCommands : public ::testing::Test {
protected:
    TelemetryFixture telemetry;
    velmaris::testing::HeadlessApp host;

    // Forwards one command with its JSON arguments to the headless app; the reply carries ok and
    // the returned value or error text.
    velmaris::testing::HeadlessApp::Reply call(const std::string& name, core::Json args = core::Json::object()) {
        return host.invoke(name, std::move(args));
    }
    // Issues one info, one warning and one error; a failed ASSERT here only returns from this
    // helper, so callers still run their own checks afterwards.
    void track_all() {
        ASSERT_TRUE(call("telemetry_track_info", {{"infoType", "app_started"}, {"message", "i"}}).ok);
        ASSERT_TRUE(call("telemetry_track_warning", {{"warningType", "sync_failed"}, {"message", "w"}}).ok);
        ASSERT_TRUE(call("telemetry_track_error",
                         {{"errorType", "SYNC_FAILED"}, {"message", "e"}, {"errorCode", "E1"}, {"component", "c"},
                          {"context", {{"k", "v"}}}})
                        .ok);
    }
};

// Without consent, set_dsn and init succeed but no client is made, nothing is queued and the queue
// file is never written.
TEST_F(TelemetryCommands, NothingIsRecordedOrSentBeforeConsent) {
    ASSERT_TRUE(call("telemetry_set_dsn", {{"dsn", kDsn}}).ok);
    ASSERT_TRUE(call("telemetry_init").ok);
    track_all();
    EXPECT_EQ(telemetry.queued(), 0u);
    EXPECT_TRUE(telemetry.clients.empty());
    EXPECT_FALSE(std::filesystem::exists(queue_file_path()));
    auto sync = call("telemetry_sync");
    EXPECT_FALSE(sync.ok);
    EXPECT_EQ(sync.value, "Telemetry is disabled");
    // Arguments are still read first.
    auto bad = call("telemetry_track_error", {{"errorType", "x"}, {"message", "m"}, {"context", {{"k", 1}}}});
    EXPECT_FALSE(bad.ok);
    // rfind with position 0 only matches at the start, so this checks that the error text begins
    // with that prefix.
    EXPECT_EQ(bad.value.get<std::string>().rfind("invalid args `context` for command `telemetry_track_error`: ", 0), 0u);
}

// Enabling creates exactly one client, with a release of name@version and the production
// environment, and records the consent version and a timestamp ending in +00:00.
TEST_F(TelemetryCommands, ConsentStartsReportingAndTheGatesHold) {
    ASSERT_TRUE(call("telemetry_set_dsn", {{"dsn", kDsn}}).ok);
    ASSERT_TRUE(call("telemetry_enable").ok);
    ASSERT_EQ(telemetry.clients.size(), 1u);
    auto& client = *telemetry.clients[0];
    EXPECT_EQ(client.options.release, "velmaris@1.5.19");
    EXPECT_EQ(client.options.environment, "production");
    auto settings = call("telemetry_get_settings").value;
    EXPECT_EQ(settings["enabled"], true);
    EXPECT_EQ(settings["consent_version"], "1.5.19");
    EXPECT_TRUE(settings["consent_timestamp"].get<std::string>().ends_with("+00:00"));

    track_all();
    // enable's event, the warning and the error; the info needs debug events.
    ASSERT_EQ(telemetry.queued(), 3u);
    // Queue order follows the calls: the enable event, then the warning, then the error.
    const auto events = telemetry.queue_events();
    EXPECT_EQ(events[0].message, "User enabled telemetry");
    EXPECT_EQ(events[0].context.at("action"), "enabled");
    // The page's "SYNC_FAILED" text maps onto the SyncFailed type, and the errorCode argument is
    // kept only on that error event.
    EXPECT_EQ(events[2].event_type, TelemetryEventType::SyncFailed);
    EXPECT_EQ(events[2].error_code, std::optional<std::string>("E1"));
    EXPECT_FALSE(events[1].error_code.has_value());

    ASSERT_EQ(client.events.size(), 1u);  // only the error leaves as an event
    const auto& sent = client.events[0];
    EXPECT_EQ(sent.level, "error");
    EXPECT_EQ(sent.tags.at("event_type"), "sync.failed");
    EXPECT_EQ(sent.tags.at("platform"), "linux");
    EXPECT_EQ(sent.extra.at("k"), "v");
    ASSERT_TRUE(sent.user.has_value());
    // The crash event's user carries the installation id from the settings and no email.
    EXPECT_EQ(sent.user->id, std::optional<std::string>(settings["installation_id"].get<std::string>()));
    EXPECT_FALSE(sent.user->email.has_value());
    EXPECT_GE(client.breadcrumbs.size(), 2u);  // the consent event and the warning

    // With debug events on, the same kind of info call is now queued, raising the count from 3 to
    // 4.
    ASSERT_TRUE(call("telemetry_set_debug_events", {{"include", true}}).ok);
    ASSERT_TRUE(call("telemetry_track_info", {{"infoType", "feature_used"}, {"message", "i"}}).ok);
    EXPECT_EQ(telemetry.queued(), 4u);

    auto synced = call("telemetry_sync");
    ASSERT_TRUE(synced.ok) << synced.value;
    // All four queued events go in a single batch; the compact text also fixes the key order of
    // the reply.
    EXPECT_EQ(core::to_compact_text(synced.value), R"({"events_synced":4,"events_failed":0,"batches_sent":1})");
    auto status = call("telemetry_get_status").value;
    // Synced events stay in the queue: none are left unsynced, yet the total is still 4.
    EXPECT_EQ(status["queue_stats"]["unsynced"], 0);
    EXPECT_EQ(status["queue_stats"]["total"], 4);
}

// Disabling closes the client, shuts the crash integration down and turns enabled off while the
// consent timestamp stays in the settings.
TEST_F(TelemetryCommands, DisableSendsItsEventThenStopsEverything) {
    ASSERT_TRUE(call("telemetry_set_dsn", {{"dsn", kDsn}}).ok);
    ASSERT_TRUE(call("telemetry_enable").ok);
    auto client = telemetry.clients.at(0);
    velmaris::testing::LogCapture logs;
    ASSERT_TRUE(call("telemetry_disable").ok);
    EXPECT_TRUE(client->closed);
    EXPECT_TRUE(logs.contains("Sentry shutdown complete"));
    EXPECT_FALSE(sentry_integration::is_initialized());
    auto settings = call("telemetry_get_settings").value;
    EXPECT_EQ(settings["enabled"], false);
    EXPECT_TRUE(settings.contains("consent_timestamp"));
    // The disable event was handed over at once and again by the forced sync.
    std::size_t seen = 0;
    // Adding a bool counts it as 0 or 1, so this counts the breadcrumbs that carry the disable
    // message.
    for (const auto& crumb : client->breadcrumbs) seen += crumb.message == "User disabled telemetry";
    EXPECT_EQ(seen, 2u);
    // The queue then holds the enable event and the disable event.
    EXPECT_EQ(telemetry.queued(), 2u);
}

// Before consent, init only logs that telemetry is disabled; a second init replaces the DSN set by
// command with the build's own, which is empty here.
TEST_F(TelemetryCommands, InitRestoresTheBuiltInAddressAndNeedsConsent) {
    velmaris::testing::LogCapture logs;
    ASSERT_TRUE(init_telemetry());
    EXPECT_TRUE(logs.contains("Telemetry is disabled (opt-in required)"));
    ASSERT_TRUE(call("telemetry_set_dsn", {{"dsn", kDsn}}).ok);
    ASSERT_TRUE(init_telemetry());
    EXPECT_EQ(sentry_integration::dsn(), "");  // the build's address (none in the test deployment)
    ASSERT_TRUE(call("telemetry_enable").ok);
    // With an empty DSN, enabling creates no client and keeps events local, so the enable event is
    // queued but a sync reports zero synced.
    EXPECT_TRUE(logs.contains("Sentry DSN not configured - telemetry will be local only"));
    EXPECT_TRUE(telemetry.clients.empty());
    EXPECT_EQ(telemetry.queued(), 1u);
    auto synced = call("telemetry_sync");
    ASSERT_TRUE(synced.ok);
    EXPECT_EQ(synced.value["events_synced"], 0);
}

// The error counts in the stats, and clearing empties the queue while leaving the queue file in
// place.
TEST_F(TelemetryCommands, ClearAndStats) {
    ASSERT_TRUE(call("telemetry_enable").ok);
    ASSERT_TRUE(call("telemetry_track_error", {{"errorType", "x"}, {"message", "e"}}).ok);
    auto stats = call("telemetry_get_queue_stats").value;
    EXPECT_EQ(stats["errors"], 1);
    EXPECT_TRUE(stats["oldest_event"].is_string());
    ASSERT_TRUE(call("telemetry_clear_queue").ok);
    EXPECT_EQ(call("telemetry_get_queue_stats").value["total"], 0);
    EXPECT_TRUE(std::filesystem::exists(queue_file_path()));
}

// With the factory reset to nullptr, the envelope client posts to the fake endpoint, and shutdown
// flushes the event before the envelopes are read.
TEST_F(TelemetryCommands, ErrorsReachTheCrashServiceWithTheRealPlatformAndNoEmail) {
    fakes::CrashEndpoint endpoint;
    sentry_integration::set_client_factory(nullptr);  // the envelope client over HTTP
    ASSERT_TRUE(call("telemetry_set_dsn", {{"dsn", endpoint.dsn()}}).ok);
    ASSERT_TRUE(call("telemetry_enable").ok);
    ASSERT_TRUE(call("telemetry_track_error",
                     {{"errorType", "api_request_failed"}, {"message", "upload failed"}, {"component", "sync"}})
                    .ok);
    sentry_integration::shutdown();  // flushes what waits
    const auto envelopes = endpoint.envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    const auto& event = envelopes[0].event;
    EXPECT_EQ(event["message"]["formatted"], "upload failed");
    EXPECT_EQ(event["tags"]["platform"], "linux");
    // The underscored "api_request_failed" reaches the service as the dotted type
    // "api.request_failed".
    EXPECT_EQ(event["tags"]["event_type"], "api.request_failed");
    EXPECT_EQ(event["tags"]["component"], "sync");
    // The user object holds only the id, which is the installation id from the settings.
    EXPECT_EQ(event["user"], (nlohmann::ordered_json{{"id", call("telemetry_get_settings").value["installation_id"]}}));
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["message"], "User enabled telemetry");
}

// Both long texts agree on their first 120 characters and differ only after them, so they share
// one counter: a, b and a pass, and the next b is the fourth and is refused. The 47 short messages
// bring the passed total to 50, so the 51st is refused whatever its text.
TEST(CrashEventFilter, FiftyPerClientAndThreePerText) {
    sentry_integration::EventFilterState state;
    const auto pass = [&](std::string message) {
        CrashEvent event;
        event.message = std::move(message);
        event.user = CrashUser{"u", "a@b.c", std::nullopt, "1.2.3.4"};
        return sentry_integration::before_send_filter(std::move(event), state, "install-1");
    };
    const std::string long_a = std::string(119, 'x') + "\u00e9" + "A";
    const std::string long_b = std::string(119, 'x') + "\u00e9" + "B";
    EXPECT_TRUE(pass(long_a));
    EXPECT_TRUE(pass(long_b));
    auto third = pass(long_a);
    ASSERT_TRUE(third);
    // A passed event's user is replaced by one holding only the installation id, dropping the
    // email and IP address.
    EXPECT_EQ(third->user->id, std::optional<std::string>("install-1"));
    EXPECT_FALSE(third->user->email || third->user->ip_address);
    EXPECT_FALSE(pass(long_b));  // the fourth with the same first 120 characters
    for (int i = 0; i < 47; ++i) EXPECT_TRUE(pass("m" + std::to_string(i)));
    EXPECT_FALSE(pass("fresh"));  // the 51st
    EXPECT_EQ(state.total, 50u);

    // Events with no message share one key, so only the first three of the four pass.
    sentry_integration::EventFilterState empty;
    for (int i = 0; i < 4; ++i) {
        CrashEvent nameless;
        EXPECT_EQ(sentry_integration::before_send_filter(nameless, empty, "i").has_value(), i < 3);
    }
}

TEST(CrashEventFilter, DottedTypeNames) {
    EXPECT_EQ(sentry_integration::dotted_event_type(TelemetryEventType::GenericError), "error.generic");
    EXPECT_EQ(sentry_integration::dotted_event_type(TelemetryEventType::OllamaHealthCheckFailed),
              "ollama.health_check_failed");
    EXPECT_EQ(sentry_integration::dotted_event_type(TelemetryEventType::TranscriptionFailed), "transcription.failed");
}

// Starting twice only logs that the loop is already running; after stop, the log is polled for up
// to 2 s (200 × 10 ms) before the check.
TEST(TelemetrySyncLoop, StartTwiceKeepsOneLoop) {
    TelemetryFixture telemetry;
    velmaris::testing::LogCapture logs;
    auto& manager = TelemetrySyncManager::instance();
    manager.set_interval(std::chrono::milliseconds(20));
    manager.start();
    manager.start();
    EXPECT_TRUE(logs.contains("Telemetry sync is already running"));
    manager.stop();
    for (int i = 0; i < 200 && !logs.contains("Telemetry sync manager stopped"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(logs.contains("Telemetry sync manager stopped"));
    // Puts the interval back to one hour, as the fixture does, so no later test in the process
    // inherits a 20 ms loop.
    manager.set_interval(std::chrono::hours(1), false);
}

}  // namespace
}  // namespace velmaris::telemetry
