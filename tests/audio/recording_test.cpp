// A recording end to end against a private PulseAudio daemon: the start
// writes the meeting row and announces it, a tone played into the
// microphone reaches the saver, the stop reports its stages, saves and
// stores the folder; quitting while recording asks first, then saves.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "audio/devices/platform/pulse_backend.hpp"
#include "audio/recording_globals.hpp"
#include "audio/recording_stop.hpp"
#include "core/json.hpp"
#include "framework/headless/dialogs.hpp"
#include "pulse_daemon.hpp"
#include "support/recording_fixture.hpp"
#include "window_lifecycle.hpp"

namespace velmaris::audio {
namespace {

using namespace std::chrono_literals;
using core::Json;

using velmaris::testing::tone;

// The recording fixture supplies the app, command calls, database queries and the saver; the
// scoped backend makes the commands use this test's Pulse backend.
class PulseRecordingTest : public ::testing::Test, public velmaris::testing::RecordingFixture {
protected:
    std::shared_ptr<PulseBackend> backend = std::make_shared<PulseBackend>();
    ScopedBackend scoped{backend};
};

TEST_F(PulseRecordingTest, StartAndStopARealRecording) {
    VELMARIS_START_PULSE(pulse);
    ASSERT_TRUE(pulse->load_standard_devices());

    // The folder row carries the tag "team", which the started meeting must copy into its tags
    // because it is filed in folder f1.
    run("INSERT INTO folders (id, name, tag, position, created_at, updated_at) VALUES ('f1', 'Team', 'team', 0, "
        "'2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')");
    const auto result = ok("start_recording_with_devices_and_meeting",
                           Json{{"micDeviceName", "TestMic (input)"}, {"systemDeviceName", "TestSpeaker (output)"},
                                {"meetingName", "Standup"}, {"isPrivate", true}, {"folderId", "f1"}});
    const auto id = result.at("meeting_id").get<std::string>();
    EXPECT_EQ(result.at("meeting_title"), "Standup");
    EXPECT_EQ(text("SELECT status FROM meetings WHERE id = ?", id), "recording");
    EXPECT_EQ(integer("SELECT is_private FROM meetings WHERE id = ?", id), 1);
    EXPECT_EQ(text("SELECT tags FROM meetings WHERE id = ?", id), R"(["team"])");
    ASSERT_EQ(headless().events("recording-started").size(), 1u);
    // The started event's payload must be exactly the object the start command returned.
    EXPECT_EQ(headless().events("recording-started")[0].payload, result);

    // 1.5 seconds at 48 kHz is 72000 samples, more than the 48000 that the saver is later required
    // to have received.
    auto player = pulse->play("mic_feed", tone(1.5), 48000);
    ASSERT_TRUE(player) << player.error().message;
    ASSERT_TRUE(player->wait(10s));
    std::this_thread::sleep_for(300ms);

    // A second stop while the first runs returns at once with nothing emitted.
    std::thread first([&] { EXPECT_EQ(ok("stop_recording", Json{{"args", {{"save_path", ""}}}}), Json(nullptr)); });
    while (!is_meeting_stopping(id) && headless().events("recording-stopped").empty()) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(ok("stop_recording", Json{{"args", {{"save_path", ""}}}}), Json(nullptr));
    first.join();

    // One stop yields exactly these stages, in order, with no duplicates from the second call.
    EXPECT_EQ(progress_stages(), (std::vector<std::string>{"stopping_audio", "processing_transcripts",
                                                           "unloading_model", "finalizing", "complete"}));
    EXPECT_EQ(headless().events("recording-saved").size(), 1u);
    ASSERT_EQ(headless().events("recording-stopped").size(), 1u);
    const auto folder = (recordings() / "Standup").string();
    EXPECT_EQ(headless().events("recording-stopped")[0].payload.at("folder_path"), folder);
    EXPECT_EQ(text("SELECT folder_path FROM meetings WHERE id = ?", id), folder);
    EXPECT_GT(saver().samples.load(), 48000u) << "the played tone reached the saver";
    // Both the recording flag and the capture claim are released once the stop completes.
    EXPECT_FALSE(is_recording_flag().load());
    EXPECT_FALSE(capture_claim_flag().load());
}

TEST_F(PulseRecordingTest, QuittingWhileRecordingAsksThenSaves) {
    VELMARIS_START_PULSE(pulse);
    ASSERT_TRUE(pulse->load_standard_devices());
    // With no device names given, the start uses the daemon's defaults, TestMic and TestSpeaker.
    ok("start_recording_with_devices_and_meeting", Json{{"meetingName", "Quit test"}});  // default devices

    auto& backend_facilities = headless().backend();
    // The answer is queued before the quit request, so the dialog resolves as "Stop & Quit" as
    // soon as it is shown.
    backend_facilities.dialogs->queue_answer(true);
    window_lifecycle::request_quit(app());
    // Exactly one dialog appears, because a recording is running when quit is requested.
    ASSERT_EQ(backend_facilities.dialogs->shown().size(), 1u);
    EXPECT_EQ(backend_facilities.dialogs->shown()[0].ok_label, "Stop & Quit");
    // The answer travels through the main thread, which this test pumps.
    ASSERT_TRUE(backend_facilities.main_thread->pump_until(
        [&] { return !headless().events("recording-stopped").empty(); }, 20s));
    // Exactly one save happens on the way out, and recording has ended by the time the stopped
    // event arrives.
    EXPECT_EQ(saver().saves.load(), 1);
    EXPECT_FALSE(is_recording_flag().load());
}

}  // namespace
}  // namespace velmaris::audio
