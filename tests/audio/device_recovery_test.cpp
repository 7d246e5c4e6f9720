// Device trouble against a private PulseAudio daemon: the level meters'
// pace, and a microphone unplugged during a recording and plugged in again,
// with the meeting saved in its folder at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "audio/devices/platform/pulse_backend.hpp"
#include "audio/file_meeting_saver.hpp"
#include "audio/recording_globals.hpp"
#include "audio/recording_manager.hpp"
#include "audio/recording_stop.hpp"
#include "core/json.hpp"
#include "pulse_daemon.hpp"
#include "support/recording_fixture.hpp"

namespace velmaris::audio {
namespace {

using namespace std::chrono_literals;
using core::Json;

using velmaris::testing::tone;

// Combines the recording fixture, which supplies the app, the command calls and the headless event
// log, with a Pulse backend installed for the whole test.
class PulseDeviceRecoveryTest : public ::testing::Test, public velmaris::testing::RecordingFixture {
protected:
    std::size_t count(const std::string& event) { return headless().events(event).size(); }
    bool has_warning(const std::string& text) {
        for (const auto& e : headless().events("recording-warning"))
            if (e.payload.at("error") == text) return true;
        return false;
    }
    // Polls every 20 ms until the deadline, then checks the condition once more, so a condition
    // that turns true right at the end still counts.
    bool wait_for(const std::function<bool()>& condition, std::chrono::seconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!condition() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
        return condition();
    }
    // The manager is read under its slot's mutex; when no manager exists, the result is nullopt,
    // which compares below any time point.
    std::optional<std::chrono::steady_clock::time_point> last_signal() {
        auto& slot = recording_manager_slot();
        std::lock_guard lock(slot.mutex);
        return slot.manager ? slot.manager->state()->get_last_signal_time() : std::nullopt;
    }

    std::shared_ptr<PulseBackend> backend = std::make_shared<PulseBackend>();
    ScopedBackend scoped{backend};
};

TEST_F(PulseDeviceRecoveryTest, LevelMetersTickTenTimesASecondAndRestartsLeaveOneTask) {
    VELMARIS_START_PULSE(pulse);
    ASSERT_TRUE(pulse->load_standard_devices());
    std::vector<std::string> names;
    for (const auto& device : ok("get_audio_devices")) names.push_back(device.at("name"));
    ASSERT_FALSE(names.empty());

    // Counts the "audio-levels" events emitted over one second of waiting.
    auto per_second = [&] {
        const auto before = count("audio-levels");
        std::this_thread::sleep_for(1s);
        return count("audio-levels") - before;
    };
    ok("start_audio_level_monitoring", {{"deviceNames", names}});
    const auto first = per_second();
    // The bounds 7 to 12 allow for timing jitter around the expected ten readings a second.
    EXPECT_GE(first, 7u);
    EXPECT_LE(first, 12u);
    // Each event carries one level per monitored device name.
    EXPECT_EQ(headless().events("audio-levels").back().payload.at("levels").size(), names.size());

    // Three more starts in a row must replace the running task rather than add to it; a duplicate
    // task would roughly double the count below.
    for (int i = 0; i < 3; ++i) ok("start_audio_level_monitoring", {{"deviceNames", names}});
    std::this_thread::sleep_for(300ms);  // the older chains end at their next reading
    const auto after_restarts = per_second();
    EXPECT_GE(after_restarts, 7u);
    EXPECT_LE(after_restarts, 12u) << "more than one task emits";

    ok("stop_audio_level_monitoring");
    std::this_thread::sleep_for(300ms);
    // After stop, and a short pause for the last reading, no events may arrive at all.
    EXPECT_EQ(per_second(), 0u);
    EXPECT_EQ(ok("is_audio_level_monitoring"), Json(false));
}

TEST_F(PulseDeviceRecoveryTest, AnUnpluggedMicrophoneIsRecoveredAndTheMeetingSaved) {
    VELMARIS_START_PULSE(pulse);
    auto mic_module = pulse->load_standard_devices();
    ASSERT_TRUE(mic_module);
    // Installs the saver that writes to the app's paths, so stop produces real files in a meeting
    // folder.
    install_file_meeting_saver(app().paths());

    // Device names carry the " (input)" and " (output)" suffixes that the start command expects.
    const auto id = ok("start_recording_with_devices_and_meeting",
                       Json{{"micDeviceName", "TestMic (input)"}, {"systemDeviceName", "TestSpeaker (output)"},
                            {"meetingName", "Unplugged"}})
                        .at("meeting_id")
                        .get<std::string>();
    auto player = pulse->play("mic_feed", tone(1.0), 48000);
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->wait(10s));
    // The tone must first move the last signal time, which shows the microphone was capturing
    // before it is unplugged.
    ASSERT_TRUE(wait_for([&] { return last_signal().has_value(); }, 5s)) << "the microphone captured the tone";

    ASSERT_TRUE(pulse->unload_module(*mic_module));
    // Thirty seconds allows for the disconnect to be detected and the warning to reach the page.
    ASSERT_TRUE(wait_for([&] { return has_warning("Microphone disconnected — attempting reconnection"); }, 30s));
    // The warning goes to the page before the recovery operation marks the state.
    EXPECT_TRUE(wait_for([&] { return ok("get_reconnection_status").at("is_reconnecting") == true; }, 10s));
    // The recording stays active throughout the disconnect; only the reconnection state changes.
    EXPECT_EQ(ok("is_recording"), Json(true));

    ASSERT_TRUE(pulse->load_module("module-remap-source", {"master=mic_feed.monitor", "source_name=test_mic",
                                                           "source_properties=device.description=TestMic"}));
    ASSERT_TRUE(wait_for([&] { return has_warning("Microphone reconnected — recording continues"); }, 30s));
    EXPECT_TRUE(wait_for([&] { return ok("get_reconnection_status").at("is_reconnecting") == false; }, 10s));

    // The new stream captures: a fresh tone moves the last signal on.
    const auto before = last_signal();
    std::this_thread::sleep_for(50ms);
    player = pulse->play("mic_feed", tone(1.0), 48000);
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->wait(10s));
    // The optional comparison needs a later time point than before, so only a signal captured
    // after reconnecting passes.
    EXPECT_TRUE(wait_for([&] { return last_signal() > before; }, 5s)) << "the reconnected microphone captures";

    ASSERT_TRUE(stop_recording(app(), ""));
    ASSERT_EQ(count("recording-stopped"), 1u);
    // The stop event names the folder, which must hold the audio, metadata and transcript files
    // and match the meeting row.
    const std::filesystem::path folder = headless().events("recording-stopped")[0].payload.at("folder_path").get<std::string>();
    for (const auto* file : {"audio.mp4", "metadata.json", "transcripts.json"})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / file)) << folder / file;
    EXPECT_GT(std::filesystem::file_size(folder / "audio.mp4"), 0u);
    EXPECT_EQ(text("SELECT folder_path FROM meetings WHERE id = ?", id), folder.string());
}

}  // namespace
}  // namespace velmaris::audio
