// The watchdog's thread and the recovery operation against a recording on
// the scripted device layer.
#include <gtest/gtest.h>

#include <thread>

#include "audio/device_recovery_task.hpp"
#include "audio/devices/platform/fake_backend.hpp"
#include "audio/recording_flags.hpp"
#include "audio/recording_stop.hpp"
#include "core/json.hpp"
#include "support/log_capture.hpp"
#include "support/recording_fixture.hpp"

namespace velmaris::audio {
namespace {

using namespace std::chrono_literals;
using core::Json;
using Op = DeviceRecoveryOp;

// The fixture's constructor gives the fake backend a microphone, speakers and an HDMI output, and
// makes "mic" and "spk" the defaults.
class DeviceRecoveryTaskTest : public ::testing::Test, public velmaris::testing::RecordingFixture {
protected:
    DeviceRecoveryTaskTest() {
        backend->add(FakeBackend::endpoint("mic", "Desk Mic", DataFlow::Capture));
        backend->add(FakeBackend::endpoint("spk", "Speakers", DataFlow::Render));
        backend->add(FakeBackend::endpoint("hdmi", "HDMI Output", DataFlow::Render));
        backend->set_default(DataFlow::Capture, "mic");
        backend->set_default(DataFlow::Render, "spk");
    }
    // Starts a recording with both devices named and returns the meeting_id from the reply.
    std::string start() {
        return ok("start_recording_with_devices_and_meeting",
                  Json{{"meetingName", "Recovery"}, {"micDeviceName", "Desk Mic (input)"},
                       {"systemDeviceName", "Speakers (output)"}})
            .at("meeting_id")
            .get<std::string>();
    }
    // Collects the "error" text of every recording-warning event the headless app has emitted so
    // far.
    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& e : headless().events("recording-warning")) out.push_back(e.payload.at("error"));
        return out;
    }
    // Polls every 5 ms for up to 400 rounds, about 2 s, because warnings come from the watchdog's
    // own thread.
    bool wait_for_warnings(std::size_t count) {
        for (int i = 0; i < 400 && warnings().size() < count; ++i) std::this_thread::sleep_for(5ms);
        return warnings().size() >= count;
    }

    // True if any stream on the endpoint id is currently playing.
    bool playing_on(const std::string& endpoint) const {
        for (const auto& stream : backend->streams())
            if (stream->endpoint().id == endpoint && stream->playing()) return true;
        return false;
    }

    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    // Declared after backend, so backend is already built when this initializer reads it.
    ScopedBackend scoped{backend};
};

TEST_F(DeviceRecoveryTaskTest, OperationsActOnlyForTheRecordingTheManagerOwns) {
    const Op mic_gone{Op::Kind::Disconnected, DeviceRole::Microphone, "Desk Mic"};
    const Op mic_back{Op::Kind::Reconnect, DeviceRole::Microphone, "Desk Mic"};
    // Before any recording there is no manager, so the operation reports that it did not act.
    EXPECT_EQ(*run_recovery_op_blocking("meeting-x", mic_gone), false) << "no manager";

    const auto id = start();
    const Json idle{{"is_reconnecting", false}, {"disconnected_device", nullptr}};
    // A watchdog left over from an earlier recording cannot touch this one.
    EXPECT_EQ(*run_recovery_op_blocking("meeting-earlier", mic_gone), false);
    EXPECT_EQ(ok("get_reconnection_status"), idle);

    EXPECT_EQ(*run_recovery_op_blocking(id, mic_gone), true);
    EXPECT_EQ(ok("get_reconnection_status"),
              (Json{{"is_reconnecting", true}, {"disconnected_device", {{"name", "Desk Mic"}, {"device_type", "Microphone"}}}}));

    // While the meeting is marked as stopping, a reconnect is refused and no stream is built; the
    // stream count shows this.
    mark_meeting_stopping(id);
    const auto streams_before = backend->streams().size();
    EXPECT_EQ(*run_recovery_op_blocking(id, mic_back), false) << "a stop is in progress";
    EXPECT_EQ(backend->streams().size(), streams_before);
    unmark_meeting_stopping(id);

    // Once the mark is cleared, the reconnect builds a new stream and clears the reconnection
    // status.
    EXPECT_EQ(*run_recovery_op_blocking(id, mic_back), true);
    EXPECT_GT(backend->streams().size(), streams_before) << "the microphone stream was recreated";
    EXPECT_EQ(ok("get_reconnection_status"), idle);
    // A reconnect for a device name the backend lacks does not act.
    EXPECT_EQ(*run_recovery_op_blocking(id, {Op::Kind::Reconnect, DeviceRole::Microphone, "Gone Mic"}), false);

    // A default-output change moves system capture onto the HDMI endpoint.
    EXPECT_EQ(*run_recovery_op_blocking(id, {Op::Kind::DefaultOutputChanged, DeviceRole::System, "HDMI Output"}),
              true);
    EXPECT_EQ(playing_on("hdmi"), true);
    (void)stop_recording(app(), "");
}

// The command returns null both when nothing is recording and after a successful switch.
TEST_F(DeviceRecoveryTaskTest, DefaultOutputChangeCommand) {
    EXPECT_EQ(ok("handle_default_output_changed", {{"newDeviceName", "HDMI Output"}}), Json(nullptr))
        << "nothing recording: nothing to do";
    start();
    EXPECT_EQ(ok("handle_default_output_changed", {{"newDeviceName", "HDMI Output"}}), Json(nullptr));
    EXPECT_EQ(playing_on("hdmi"), true);
    // With building on "spk" failing, switching back reports the backend's error text. A missing
    // newDeviceName is also an error, and the recording keeps running after both failures.
    backend->fail_build("spk", "Device busy");
    EXPECT_NE(error("handle_default_output_changed", {{"newDeviceName", "Speakers"}}).find("Device busy"),
              std::string::npos);
    EXPECT_FALSE(error("handle_default_output_changed", Json::object()).empty());
    EXPECT_EQ(ok("is_recording"), Json(true));
}

TEST_F(DeviceRecoveryTaskTest, TheWatchdogHandlesEventsUntilTheRecordingEnds) {
    velmaris::testing::LogCapture logs;
    auto events = std::make_shared<core::Channel<DeviceEvent>>();
    auto state = RecordingState::create();
    state->start();
    // A 20 ms tick keeps the test short; the clock is left at its default.
    spawn_device_recovery_watchdog(app(), "meeting-w", events, state, {.tick_period = 20ms, .clock = {}});
    events->send(DeviceEvent::disconnected("Desk Mic", DeviceRole::Microphone));
    // A microphone disconnection gives one warning carrying the meeting id and recoverable = true.
    ASSERT_TRUE(wait_for_warnings(1));
    EXPECT_EQ(headless().events("recording-warning")[0].payload,
              (Json{{"meeting_id", "meeting-w"}, {"error", "Microphone disconnected — attempting reconnection"},
                    {"recoverable", true}}));
    // Ticks keep coming and change nothing while sound and callbacks are fresh.
    std::this_thread::sleep_for(100ms);
    // A zero wait returning false means the watchdog thread is still running.
    EXPECT_FALSE(wait_for_device_recovery_watchdogs(0ms));

    state->stop();
    // Stopping the recording state ends the watchdog within the wait, and the watchdog closes the
    // events channel on its way out.
    ASSERT_TRUE(wait_for_device_recovery_watchdogs(5s));
    EXPECT_TRUE(events->is_closed()) << "the device monitor learns nobody listens";
    EXPECT_TRUE(logs.contains("🛰️ Device recovery task for meeting meeting-w exited"));
    EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(DeviceRecoveryTaskTest, TheWatchdogEndsWhenTheDeviceEventsClose) {
    velmaris::testing::LogCapture logs;
    auto events = std::make_shared<core::Channel<DeviceEvent>>();
    auto state = RecordingState::create();
    state->start();
    // Default options are used here.
    spawn_device_recovery_watchdog(app(), "meeting-c", events, state);
    // Closing the channel ends the watchdog without stopping the state.
    events->close();
    ASSERT_TRUE(wait_for_device_recovery_watchdogs(5s));
    EXPECT_TRUE(logs.contains("Device event channel closed — recovery task for meeting meeting-c exiting"));
}

TEST_F(DeviceRecoveryTaskTest, ARecordingRunsItsWatchdogUntilItStops) {
    velmaris::testing::LogCapture logs;
    const auto id = start();
    const auto started = "🛰️ Device recovery + silent-stream watchdog started for meeting " + id;
    // The start log comes from the watchdog's thread, so the test polls for up to about 2 s.
    for (int i = 0; i < 400 && !logs.contains(started); ++i) std::this_thread::sleep_for(5ms);  // its own thread
    EXPECT_TRUE(logs.contains(started));
    EXPECT_EQ(ok("poll_audio_device_events"), Json(nullptr)) << "the watchdog holds the device events";
    EXPECT_FALSE(wait_for_device_recovery_watchdogs(0ms));
    (void)stop_recording(app(), "");
    // Stopping the recording ends its watchdog.
    EXPECT_TRUE(wait_for_device_recovery_watchdogs(5s));
}

}  // namespace
}  // namespace velmaris::audio
