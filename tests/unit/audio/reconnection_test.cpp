/*
 * Tests device reconnection against a fake backend with one microphone and two outputs: when a
 * reconnect is refused or finds no device, how it rebuilds the stream for one role and records the
 * new device, and how a change of default output is applied to a running recording. A
 * CaptureRecorder stands in for the recording state, and the tests set its recording and fatal
 * flags to steer each call. playing() reports which fake streams are live after each step.
 */
#include <gtest/gtest.h>

#include "audio/device_reconnection.hpp"
#include "audio/devices/platform/fake_backend.hpp"
#include "support/capture_recorder.hpp"
#include "support/log_capture.hpp"

namespace velmaris::audio {
namespace {

class ReconnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend->add(FakeBackend::endpoint("mic", "Desk Mic", DataFlow::Capture));
        backend->add(FakeBackend::endpoint("spk", "Speakers", DataFlow::Render));
        backend->add(FakeBackend::endpoint("hdmi", "HDMI Output", DataFlow::Render));
    }
    // Ids of the fake streams now playing, in the order the backend built them.
    std::vector<std::string> playing() {
        std::vector<std::string> ids;
        for (auto& s : backend->streams()) {
            if (s->playing()) ids.push_back(s->endpoint().id);
        }
        return ids;
    }

    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::shared_ptr<testing::CaptureRecorder> state = std::make_shared<testing::CaptureRecorder>();
    core::Runtime runtime;
    AudioStreamManager streams{state, runtime, {backend, std::chrono::milliseconds(1)}};
};

// Refusals come back as a successful false, not an error: reconnection is refused while recording
// is off or a fatal error is set.
TEST_F(ReconnectionTest, RefusedOrNotListed) {
    testing::LogCapture log;
    state->recording = false;
    EXPECT_FALSE(*reconnect_device(*backend, streams, *state, "Desk Mic", DeviceRole::Microphone));
    EXPECT_TRUE(log.contains("❌ Refusing device reconnect for 'Desk Mic' — recording session is no longer active"));
    state->recording = true;
    state->fatal = true;
    EXPECT_FALSE(*reconnect_device(*backend, streams, *state, "Desk Mic", DeviceRole::Microphone));
    state->fatal = false;

    // Names are compared exactly.
    EXPECT_FALSE(*reconnect_device(*backend, streams, *state, "desk mic", DeviceRole::Microphone));
    EXPECT_TRUE(log.contains("❌ Device 'desk mic' not yet available"));
    EXPECT_TRUE(playing().empty());

    // A failing listing lists nothing, so the device counts as absent.
    backend->fail_listing("A backend-specific error has occurred: Timeout");
    // Even with listing failing, the call yields false rather than an error.
    EXPECT_FALSE(*reconnect_device(*backend, streams, *state, "Desk Mic", DeviceRole::Microphone));
}

TEST_F(ReconnectionTest, RecreatesTheStreamOfTheRole) {
    testing::LogCapture log;
    EXPECT_TRUE(*reconnect_device(*backend, streams, *state, "Desk Mic", DeviceRole::Microphone));
    // A successful reconnect updates the recorded audio device once.
    EXPECT_EQ(state->last_audio_updates(), 1);
    EXPECT_TRUE(log.contains("🔄 Attempting to reconnect device: Desk Mic (Microphone)"));
    EXPECT_TRUE(log.contains("✅ Microphone reconnected successfully"));
    EXPECT_TRUE(*reconnect_device(*backend, streams, *state, "HDMI Output", DeviceRole::System));
    EXPECT_TRUE(log.contains("✅ System audio reconnected successfully"));
    // Each role keeps its own stream, so the mic stream stays live after the system role moves to
    // HDMI.
    EXPECT_EQ(playing(), (std::vector<std::string>{"mic", "hdmi"}));
    EXPECT_EQ(state->device(DeviceRole::System)->name, "HDMI Output");

    backend->fail_build("mic", "The requested device is no longer available");
    // A stream that fails to build is an error, not false, and leaves the microphone role with no
    // stream.
    auto failed = reconnect_device(*backend, streams, *state, "Desk Mic", DeviceRole::Microphone);
    ASSERT_FALSE(failed);
    EXPECT_FALSE(streams.has_microphone_stream());
}

TEST_F(ReconnectionTest, DefaultOutputChange) {
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> updates;
    // Collects the microphone and system names passed with each default-output update.
    auto record = [&](std::optional<std::string> mic, std::optional<std::string> system) {
        updates.emplace_back(mic, system);
    };
    testing::LogCapture log;
    state->recording = false;
    // When not recording the call still succeeds but only logs.
    ASSERT_TRUE(handle_default_output_change(streams, *state, "Speakers", record));
    EXPECT_TRUE(log.contains("Not recording, ignoring default output change"));
    state->recording = true;

    // No system stream yet: the new default is attached.
    ASSERT_TRUE(handle_default_output_change(streams, *state, "Speakers", record));
    EXPECT_EQ(playing(), std::vector<std::string>{"spk"});
    // The update names only the system device, since no microphone has been recorded yet.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].first, std::nullopt);
    EXPECT_EQ(updates[0].second, "Speakers");

    // Naming the current system device again builds no new stream, so the backend still holds one.
    ASSERT_TRUE(handle_default_output_change(streams, *state, "Speakers", record));
    EXPECT_TRUE(log.contains("Default output unchanged from current system device, skipping"));
    EXPECT_EQ(backend->streams().size(), 1u);

    state->set_device(DeviceRole::Microphone, std::make_shared<const AudioDevice>(AudioDevice{"Desk Mic"}));
    ASSERT_TRUE(handle_default_output_change(streams, *state, "HDMI Output", record));
    // Switching to HDMI stops the Speakers stream, and the update now carries the recorded
    // microphone's name as well.
    EXPECT_EQ(playing(), std::vector<std::string>{"hdmi"});
    EXPECT_EQ(updates.back().first, "Desk Mic");
    EXPECT_TRUE(log.contains("✅ System audio stream recreated for device: 'HDMI Output'"));
}

}  // namespace
}  // namespace velmaris::audio
