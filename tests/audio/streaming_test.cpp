// Live transcription end to end: a recording started through the commands
// captures spoken words from a private PulseAudio daemon, the pipeline
// carries them to the fake streaming service as PCM, and the service's
// turns come back to the page as transcript updates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <thread>

#include "audio/devices/platform/pulse_backend.hpp"
#include "audio/recording_globals.hpp"
#include "cloud_streaming/pump.hpp"
#include "core/json.hpp"
#include "fakes/streaming_service.hpp"
#include "pulse_daemon.hpp"
#include "support/recording_fixture.hpp"

namespace velmaris::audio {
namespace {

using namespace std::chrono_literals;
using core::Json;
using testing::FakeStreamingService;
using testing::StreamingScript;
using Records = std::vector<testing::StreamingConnectionRecord>;

// Root mean square of one PCM16 frame, in full scale.
double frame_level(const std::string& frame) {
    // Samples are little-endian: the low byte comes first and the high byte is shifted by 8, then
    // cast to int16 for the sign. For example, the bytes 0x00 0x80 give -32768, which is -1.0. An
    // odd trailing byte is ignored.
    double sum = 0;
    const std::size_t samples = frame.size() / 2;
    for (std::size_t i = 0; i < samples; ++i) {
        const auto value = static_cast<std::int16_t>(static_cast<std::uint8_t>(frame[2 * i]) |
                                                     (static_cast<std::uint8_t>(frame[2 * i + 1]) << 8));
        const double x = value / 32768.0;
        sum += x * x;
    }
    // A frame under two bytes has no samples and gives 0, not a division by zero.
    return samples ? std::sqrt(sum / static_cast<double>(samples)) : 0.0;
}

// Counts only the first connection's frames, and gives 0 before any connection exists.
std::size_t frame_count(const FakeStreamingService& fake) {
    const auto records = fake.connections();
    return records.empty() ? 0 : records[0].frames.size();
}

class PulseStreamingTest : public ::testing::Test, public velmaris::testing::RecordingFixture {
protected:
    // Runs even after a failed ASSERT returns early, so streaming is stopped and its pumps get up
    // to 15s to finish before the fixture goes away. Both results are ignored.
    ~PulseStreamingTest() override {
        (void)headless().invoke("stop_cloud_streaming");
        (void)cloud_streaming::wait_for_pumps(15s);
    }
    // Polls the page's transcript-update events every 20ms and gives false once the deadline has
    // passed.
    bool wait_for_updates(std::size_t count, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (headless().events("transcript-update").size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // Members are built in declaration order, and scoped is built from backend, so backend must
    // stay declared first.
    std::shared_ptr<PulseBackend> backend = std::make_shared<PulseBackend>();
    ScopedBackend scoped{backend};
};

TEST_F(PulseStreamingTest, SpokenWordsReachTheServiceAndItsTurnsComeBack) {
    VELMARIS_START_PULSE(pulse);
    ASSERT_TRUE(pulse->load_standard_devices());
    const auto speech = pulse->dir() / "speech.wav";
    // espeak-ng writes the spoken phrase to speech.wav in the daemon's directory, and the test
    // then plays it into mic_feed.
    auto espeak = core::Child::start({"espeak-ng", "-w", speech.string(), "hello from the streaming test"});
    ASSERT_TRUE(espeak);
    ASSERT_TRUE(espeak->wait(20s));

    // The two scripted turns are what the page must later show as the first two transcript
    // updates.
    FakeStreamingService fake({StreamingScript::accept()
                                   .send_after(5, testing::turn_json("Hello from the streaming test.", {{120, 480}, {520, 900}}))
                                   .send_after(10, testing::turn_json("Second turn.", {{1000, 1400}}, "B"))});
    const auto started = ok("start_recording_with_devices_and_meeting",
                            Json{{"micDeviceName", "TestMic (input)"}, {"systemDeviceName", "TestSpeaker (output)"},
                                 {"meetingName", "Streaming"}, {"isPrivate", false}});
    // The meeting id is passed into the streaming config and checked again on the first update.
    const auto meeting = started.at("meeting_id").get<std::string>();
    ok("start_cloud_streaming", Json{{"config", {{"url", fake.url("/v3/ws")}, {"api_key", "key"}, {"jwt", "token"},
                                                 {"meeting_id", meeting}, {"language", "en"},
                                                 {"source_sample_rate", 48000}}}});

    // A second of the quiet room first, then the words, then two seconds of quiet.
    ASSERT_TRUE(fake.wait_until([](const Records& r) { return !r.empty() && r[0].frames.size() >= 10; }, 30s));
    // Frames from here on start the window expected to hold speech.
    const auto before = frame_count(fake);
    auto player = pulse->play_file("mic_feed", speech);
    ASSERT_TRUE(player) << player.error().message;
    ASSERT_TRUE(player->wait(30s));
    // The frame count when playback ends. The test waits for 30 more frames to gather the quiet
    // tail.
    const auto played = frame_count(fake);
    ASSERT_TRUE(fake.wait_until([&](const Records& r) { return r[0].frames.size() >= played + 30; }, 60s));

    ok("stop_recording", Json{{"args", {{"save_path", ""}}}});
    ok("stop_cloud_streaming");
    // Waiting for the connection to end makes the recorded frames and texts final before they are
    // read.
    ASSERT_TRUE(fake.wait_until([](const Records& r) { return r[0].ended; }, 30s));

    const auto record = fake.connections().at(0);
    std::vector<double> levels;
    for (const auto& frame : record.frames) levels.push_back(frame_level(frame));
    std::ostringstream profile;
    // Each level is printed in thousandths, so 0.0234 prints as 23.
    for (const double level : levels) profile << static_cast<int>(level * 1000) << ' ';
    SCOPED_TRACE("levels per frame (thousandths): " + profile.str());

    // Quiet before the player started and in the last second of the tail; loud while it spoke.
    double quiet = 0;
    // The quiet frames are [0, before) and [played+20, end), and the loud window is [before,
    // played+20). For example, with before=12 and played=40, frames 0..11 and 60.. must be quiet
    // and frames 12..59 are searched for speech.
    for (std::size_t i = 0; i < before; ++i) quiet = std::max(quiet, levels[i]);
    for (std::size_t i = played + 20; i < levels.size(); ++i) quiet = std::max(quiet, levels[i]);
    std::size_t loud = 0;
    double loudest = 0;
    for (std::size_t i = before; i < played + 20; ++i) {
        loudest = std::max(loudest, levels[i]);
        if (levels[i] > 0.01) ++loud;
    }
    EXPECT_LT(quiet, 0.002);
    // The 0.0005 floor means a fully silent room (quiet is 0) still needs a loudest level above
    // 0.01.
    EXPECT_GT(loudest, 20 * std::max(quiet, 0.0005));
    EXPECT_GE(loud, 5u) << "half a second or more of speech";
    // The last text the client sent before closing must be the Terminate message.
    EXPECT_EQ(record.texts.back(), R"({"type":"Terminate"})");

    ASSERT_TRUE(wait_for_updates(2, 10s));
    const auto updates = headless().events("transcript-update");
    EXPECT_EQ(updates[0].payload.at("text"), "Hello from the streaming test.");
    EXPECT_EQ(updates[0].payload.at("meeting_id"), meeting);
    EXPECT_EQ(updates[1].payload.at("text"), "Second turn.");
    // Updates are read in order, so the second scripted turn must carry sequence_id 1.
    EXPECT_EQ(updates[1].payload.at("sequence_id"), 1);
}

}  // namespace
}  // namespace velmaris::audio
