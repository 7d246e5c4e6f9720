// Meeting detection: the stored choice through the page's commands, the
// suppression window on an injected clock, and the meeting kinds.
#include <gtest/gtest.h>

#include <thread>

#include "audio/meeting_detection_commands.hpp"
#include "core/json.hpp"
#include "database/repositories/user_preferences.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"
#include "support/migrated_database.hpp"
#include "state.hpp"

namespace velmaris::audio {
namespace {

using namespace std::chrono_literals;
using core::Json;

// Registers AppState over the migrated database and the detection state with the app, so commands
// invoked through app find both.
class MeetingDetectionTest : public ::testing::Test {
protected:
    MeetingDetectionTest() {
        app.app().state().manage(std::make_shared<shell::AppState>(shell::AppState{db.manager()}));
        app.app().state().manage(detection);
    }
    // Stops detection before the members its callbacks read are destroyed; the stop result is
    // ignored.
    ~MeetingDetectionTest() override { (void)detection->stop(); }

    Json ok(const std::string& name, Json args = Json::object()) {
        auto reply = app.invoke(name, std::move(args));
        EXPECT_TRUE(reply.ok) << name << ": " << reply.value;
        return reply.value;
    }
    // Returns the error as text, or as its JSON dump when it is not a string, so tests can search
    // it for a fragment.
    std::string error(const std::string& name, Json args = Json::object()) {
        auto reply = app.invoke(name, std::move(args));
        EXPECT_FALSE(reply.ok) << name;
        return reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
    }
    // Polls for at most 500 × 2 ms, about 1 s, and returns either way, so callers assert
    // afterwards.
    void wait_until(const std::function<bool()>& condition) {
        for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(2ms);
    }

    // now and recording are declared above detection so they exist before its callbacks can read
    // them. The clock starts at 1000000 ms and moves only when a test sets it.
    std::atomic<std::uint64_t> now{1'000'000};
    std::atomic<bool> recording{false};
    // Detection reads the injected clock and recording flag and polls every 5 ms.
    std::shared_ptr<MeetingDetectionState> detection = MeetingDetectionState::create(
        {[this] { return now.load(); }, [this] { return recording.load(); }, 5ms});
    testing::MigratedDatabase db;
    testing::HeadlessApp app;
};

// Stored settings default to off with OS notification on, so launch does not start detection.
// Turning it on starts detection at once, and a second start only logs. The positional array form
// sets both fields.
TEST_F(MeetingDetectionTest, SettingsRoundTripAndSwitchDetection) {
    testing::LogCapture logs;
    EXPECT_EQ(ok("get_meeting_detection_settings"), (Json{{"enabled", false}, {"os_notification", true}}));
    start_meeting_detection_on_launch(app.app());
    EXPECT_TRUE(logs.contains("Meeting detection disabled — not starting on launch"));
    EXPECT_EQ(ok("get_meeting_detection_status"), false);

    EXPECT_EQ(ok("set_meeting_detection_settings", {{"settings", {{"enabled", true}}}}), Json(nullptr));
    EXPECT_EQ(ok("get_meeting_detection_settings"), (Json{{"enabled", true}, {"os_notification", true}}));
    // Status is true although mic monitoring is unsupported on this platform; that case only logs.
    EXPECT_EQ(ok("get_meeting_detection_status"), true);
    EXPECT_TRUE(logs.contains("Meeting detection (mic-usage monitoring) is only supported on macOS"));
    EXPECT_EQ(ok("start_meeting_detection"), Json(nullptr));
    EXPECT_TRUE(logs.contains("Meeting detection already running"));

    EXPECT_EQ(ok("set_meeting_detection_settings", {{"settings", Json::array({false, false})}}), Json(nullptr));
    EXPECT_EQ(ok("get_meeting_detection_settings"), (Json{{"enabled", false}, {"os_notification", false}}));
    EXPECT_EQ(ok("get_meeting_detection_status"), false);
    EXPECT_TRUE(logs.contains("Meeting detection stopped"));
    EXPECT_EQ(ok("stop_meeting_detection"), Json(nullptr)) << "stopping while off succeeds";

    // Commands start and stop without touching the stored choice.
    EXPECT_EQ(ok("start_meeting_detection"), Json(nullptr));
    EXPECT_EQ(ok("get_meeting_detection_settings")["enabled"], false);
    EXPECT_EQ(ok("stop_meeting_detection"), Json(nullptr));

    // The preference is written straight to the repository to show that launch reads the stored
    // value.
    ASSERT_TRUE(database::repositories::UserPreferencesRepository::set_json(
        db.pool(), "meeting_detection_settings", MeetingDetectionSettings{true, true}));
    start_meeting_detection_on_launch(app.app());
    EXPECT_EQ(ok("get_meeting_detection_status"), true) << "a stored 'on' starts at launch";
}

TEST_F(MeetingDetectionTest, BadSettingsAreRefused) {
    // An array of three items and a non-boolean field are both refused, and neither starts
    // detection.
    for (const auto& [settings, fragment] : std::vector<std::pair<Json, std::string>>{
             {Json::array({true, true, true}), "invalid length"},
             {Json{{"enabled", "yes"}}, "invalid type"},
         }) {
        EXPECT_NE(error("set_meeting_detection_settings", {{"settings", settings}}).find(fragment), std::string::npos)
            << settings;
    }
    EXPECT_EQ(ok("get_meeting_detection_status"), false);

    // A stored value that fails to deserialize makes the getter fail, while launch treats it as
    // disabled.
    ASSERT_TRUE(database::repositories::UserPreferencesRepository::set(db.pool(), "meeting_detection_settings", "[1]"));
    EXPECT_TRUE(error("get_meeting_detection_settings").starts_with("Failed to deserialize meeting_detection_settings: "));
    testing::LogCapture logs;
    start_meeting_detection_on_launch(app.app());
    EXPECT_TRUE(logs.contains("Meeting detection disabled — not starting on launch"));
}

TEST(MeetingDetectionSuppression, Boundaries) {
    struct Case {
        bool recording;
        std::uint64_t last_active;
        std::uint64_t now;
        bool suppressed;
    };
    // Suppression lasts 180000 ms from the last active time: with it at 1000, now 180999 is
    // suppressed and 181000 is not. A running recording suppresses regardless of time, and
    // kNeverActive with no recording does not suppress.
    for (const auto& c : std::vector<Case>{{false, kNeverActive, 0, false},
                                           {true, kNeverActive, 0, true},
                                           {false, 1000, 1000 + 179999, true},
                                           {false, 1000, 1000 + 180000, false},
                                           {false, 5000, 1000, true}}) {  // a clock behind counts as no time passed
        EXPECT_EQ(detection_suppressed(c.recording, c.last_active, c.now), c.suppressed)
            << c.recording << " " << c.last_active << " " << c.now;
    }
}

TEST_F(MeetingDetectionTest, ReportsAfterARecordingWaitThreeMinutes) {
    recording = true;
    EXPECT_EQ(ok("start_meeting_detection"), Json(nullptr));
    // The poll copies the injected clock into last_recording_active_ms while the recording flag is
    // set.
    wait_until([&] { return detection->last_recording_active_ms() == now.load(); });
    ASSERT_EQ(detection->last_recording_active_ms(), now.load()) << "the poll saw the recording";
    const MicUsageEvent in_use{MicUsageEvent::Kind::InUse, {{"Google Chrome", std::nullopt}, {"zoom.us", "us.zoom.xos"}}};
    detection->handle_mic_usage_change(app.app(), in_use);
    EXPECT_TRUE(app.events("meeting-detected").empty()) << "a recording runs";

    recording = false;
    std::this_thread::sleep_for(30ms);  // a poll under way when the recording ended has finished
    const auto seen = detection->last_recording_active_ms();
    // One millisecond short of the window still suppresses; reaching it emits exactly one
    // meeting-detected event.
    now = seen + 179999;
    detection->handle_mic_usage_change(app.app(), in_use);
    EXPECT_TRUE(app.events("meeting-detected").empty());
    now = seen + 180000;
    detection->handle_mic_usage_change(app.app(), in_use);
    ASSERT_EQ(app.events("meeting-detected").size(), 1u);
    // Each app carries bundle_id only when one is known. kind comes from the whole app list, not
    // from the first app.
    EXPECT_EQ(app.events("meeting-detected")[0].payload,
              (Json{{"apps", {{{"name", "Google Chrome"}}, {{"name", "zoom.us"}, {"bundle_id", "us.zoom.xos"}}}},
                    {"kind", "zoom"}}));

    // A release emits meeting-audio-ended with a null payload.
    detection->handle_mic_usage_change(app.app(), {MicUsageEvent::Kind::Released, {}});
    ASSERT_EQ(app.events("meeting-audio-ended").size(), 1u);
    EXPECT_TRUE(app.events("meeting-audio-ended")[0].payload.is_null());
}

TEST(MeetingKinds, ClassifyAndPick) {
    // A bundle id decides over the name, and a dedicated app's name may sit inside a longer name.
    // A name that only begins like a browser's stays unknown.
    for (const auto& [name, bundle, kind] : std::vector<std::tuple<std::string, std::optional<std::string>, std::string>>{
             {"Zoom", std::nullopt, "zoom"},
             {"Microsoft Teams", std::nullopt, "teams"},
             {"Google Chrome", std::nullopt, "browser_meeting"},
             {"Arc", std::nullopt, "browser_meeting"},
             {"Archive Utility", std::nullopt, "unknown"},
             {"My Slack Helper", std::nullopt, "slack_huddle"},
             {"Whatever", "com.microsoft.teams2.helper", "teams"},
         }) {
        EXPECT_EQ(classify_meeting_app(name, bundle), kind) << name;
    }
    using Apps = std::vector<DetectedApp>;
    // A dedicated app outranks a browser wherever it sits in the list, and a browser outranks
    // unknown. An empty list is unknown.
    EXPECT_EQ(pick_meeting_kind(Apps{{"Google Chrome", {}}, {"Zoom", {}}}), "zoom");
    EXPECT_EQ(pick_meeting_kind(Apps{{"Safari", {}}, {"Firefox", {}}}), "browser_meeting");
    EXPECT_EQ(pick_meeting_kind(Apps{{"Notes", {}}, {"Chrome", {}}}), "browser_meeting");
    EXPECT_EQ(pick_meeting_kind({}), "unknown");
}

}  // namespace
}  // namespace velmaris::audio
