// Product analytics against the fake analytics endpoint: the request form,
// identification, sessions, the event commands and the meeting-ended report.
#include <gtest/gtest.h>

#include "analytics/analytics.hpp"
#include "core/deployment.hpp"
#include "fakes/capture_endpoints.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"

namespace velmaris::analytics {
namespace {

// A fixed key is put into the deployment settings, and every sent event must carry it unchanged as
// api_key.
constexpr const char* kKey = "phc_0123456789abcdefghijklmnopqrstuvwxyzABCDEFG";

// Each test points the process deployment at a fresh fake endpoint and empties the client slot
// both when it starts and when it ends, so no client carries over between tests.
class Analytics : public ::testing::Test {
protected:
    Analytics() {
        core::DeploymentSettings deployment;
        deployment.analytics_key = kKey;
        deployment.analytics_host = endpoint.host();
        core::set_process_deployment_settings(deployment);
        install_analytics_client(nullptr);
    }
    ~Analytics() override { install_analytics_client(nullptr); }
    velmaris::testing::HeadlessApp::Reply call(const std::string& name, core::Json args = core::Json::object()) {
        return host.invoke(name, std::move(args));
    }

    fakes::AnalyticsEndpoint endpoint;
    velmaris::testing::HeadlessApp host;
};

// Without init, the two queries answer false, the tracking commands fail with the same text, and
// disable still succeeds.
TEST_F(Analytics, EmptySlotRefusesAndReportsFalse) {
    EXPECT_EQ(call("is_analytics_enabled").value, false);
    EXPECT_EQ(call("is_analytics_session_active").value, false);
    for (const char* name : {"end_analytics_session", "track_daily_active_user", "track_analytics_enabled"})
        EXPECT_EQ(call(name).value, "Analytics client not initialized") << name;
    EXPECT_EQ(call("identify_user", {{"userId", "u"}}).value, "Analytics client not initialized");
    EXPECT_TRUE(call("disable_analytics").ok);
}

TEST_F(Analytics, EventsCarryThePlatformFreeFormAndNoEmail) {
    ASSERT_TRUE(call("init_analytics").ok);
    EXPECT_EQ(call("is_analytics_enabled").value, true);
    velmaris::testing::LogCapture logs;
    // A session started before identify gets a 44-character id, but its start event is only logged
    // and never sent.
    auto early = call("start_analytics_session", {{"userId", "u-1"}});
    ASSERT_TRUE(early.ok);
    EXPECT_EQ(early.value.get<std::string>().size(), 44u);
    EXPECT_TRUE(logs.contains("Attempted to track event 'session_started' before user identification"));
    EXPECT_TRUE(endpoint.events().empty());

    ASSERT_TRUE(call("identify_user",
                     {{"userId", "u-1"}, {"properties", {{"plan", "pro"}, {"email", "ann@example.com"}}}})
                    .ok);
    ASSERT_TRUE(call("track_event", {{"eventName", "custom"},
                                     {"properties", {{"a", "1"}, {"app_version", "0"}, {"user_email", "a@b.c"}}}})
                    .ok);
    ASSERT_TRUE(call("track_recording_stopped", {{"meetingId", "m"}, {"durationSeconds", 0}}).ok);
    // Durations must be whole and not negative: 0 is accepted, while 12.5 and -3 are refused.
    EXPECT_FALSE(call("track_recording_stopped", {{"meetingId", "m"}, {"durationSeconds", 12.5}}).ok);
    EXPECT_FALSE(call("track_recording_stopped", {{"meetingId", "m"}, {"durationSeconds", -3}}).ok);
    ASSERT_TRUE(call("track_summary_generation_completed",
                     {{"modelProvider", "p"}, {"modelName", "n"}, {"success", false}, {"errorMessage", "timeout"}})
                    .ok);
    ASSERT_TRUE(call("end_analytics_session").ok);
    // Ending again succeeds but sends no second session_ended.
    ASSERT_TRUE(call("end_analytics_session").ok);

    const auto events = endpoint.events();
    // The five are identify, custom, recording_stopped, summary and session_ended; the refused
    // durations and the early start sent nothing.
    ASSERT_EQ(events.size(), 5u);
    std::vector<std::string> members;
    for (const auto& [key, value] : events[1].items()) members.push_back(key);
    // Member order is checked as sent, and timestamp is present but null.
    EXPECT_EQ(members, (std::vector<std::string>{"api_key", "event", "$distinct_id", "properties", "timestamp"}));
    EXPECT_TRUE(events[1]["timestamp"].is_null());
    EXPECT_EQ(events[1]["api_key"], kKey);

    EXPECT_EQ(events[0]["event"], "$identify");
    // identify carries only the given traits, without the client's app_version.
    EXPECT_FALSE(events[0]["properties"].contains("app_version"));
    EXPECT_EQ(events[0]["properties"]["plan"], "pro");

    const auto& custom = events[1]["properties"];
    EXPECT_EQ(custom["a"], "1");
    // The caller's app_version is replaced by the client's own.
    EXPECT_EQ(custom["app_version"], "1.5.19");
    // The id from the early session is attached even though that session's start was never sent.
    EXPECT_EQ(custom["session_id"], early.value);
    EXPECT_FALSE(custom.contains("timestamp"));
    EXPECT_EQ(custom["$lib_version__major"], 1);

    // Values are sent as text: 0 becomes "0" and false becomes "false".
    EXPECT_EQ(events[2]["properties"]["duration_seconds"], "0");
    EXPECT_EQ(events[3]["properties"]["success"], "false");
    EXPECT_EQ(events[3]["properties"]["error_message"], "timeout");
    EXPECT_FALSE(events[3]["properties"].contains("duration_seconds"));
    EXPECT_EQ(events[4]["event"], "session_ended");
    EXPECT_EQ(events[4]["properties"]["session_duration"], "0");
    for (const auto& event : events) {
        EXPECT_EQ(event["$distinct_id"], "u-1");
        // No '@' appears anywhere, because both the email trait and the user_email property are
        // dropped.
        EXPECT_EQ(event.dump().find('@'), std::string::npos);
    }
}

TEST_F(Analytics, MeetingEndedReport) {
    // Called directly rather than as a command, it fails the same way before init.
    EXPECT_EQ(track_meeting_ended({}).error().message, "Analytics client not initialized");
    ASSERT_TRUE(call("init_analytics").ok);
    ASSERT_TRUE(call("identify_user", {{"userId", "u"}}).ok);
    MeetingEndedReport report{"localWhisper", "large-v3", "unknown", "unknown", std::nullopt, 90.25, 0.0,
                              device_kind(std::string("Desk BT Headset")), device_kind(std::nullopt), 3, 7, false};
    ASSERT_TRUE(track_meeting_ended(report));
    const auto props = endpoint.events().back()["properties"];
    EXPECT_EQ(endpoint.events().back()["event"], "meeting_ended");
    // The empty optional field is left out rather than sent as null.
    EXPECT_FALSE(props.contains("total_duration_seconds"));
    EXPECT_EQ(props["active_duration_seconds"], "90.25");
    EXPECT_EQ(props["pause_duration_seconds"], "0");
    EXPECT_EQ(props["microphone_device_type"], "Bluetooth");
    EXPECT_EQ(props["system_audio_device_type"], "Unknown");
    EXPECT_EQ(props["had_fatal_error"], "false");
    EXPECT_FALSE(props.contains("meeting_id"));
    EXPECT_EQ(device_kind(std::string("Subtle mic")), "Wired");
    // decimal_text drops a zero fraction and never uses an exponent: 1e21 comes out as 22 digits.
    EXPECT_EQ(decimal_text(3600.0), "3600");
    EXPECT_EQ(decimal_text(0.1), "0.1");
    EXPECT_EQ(decimal_text(1e21), "1000000000000000000000");
}

// A second init drops the identified user: track_analytics_enabled succeeds but sends nothing, and
// after disable the slot is empty again.
TEST_F(Analytics, ASecondInitForgetsTheUser) {
    ASSERT_TRUE(call("init_analytics").ok);
    ASSERT_TRUE(call("identify_user", {{"userId", "u"}}).ok);
    ASSERT_TRUE(call("init_analytics").ok);
    ASSERT_TRUE(call("track_analytics_enabled").ok);
    EXPECT_EQ(endpoint.events().size(), 1u);  // the identify only
    ASSERT_TRUE(call("disable_analytics").ok);
    EXPECT_EQ(call("track_analytics_enabled").value, "Analytics client not initialized");
}

}  // namespace
}  // namespace velmaris::analytics
