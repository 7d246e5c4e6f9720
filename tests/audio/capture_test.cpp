// Capture against a private PulseAudio daemon: device listing, streams on a
// microphone and on a speaker's monitor, unplugging and reconnection.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/device_monitor.hpp"
#include "audio/device_reconnection.hpp"
#include "audio/devices/discovery.hpp"
#include "audio/devices/platform/pulse_backend.hpp"
#include "audio/stream.hpp"
#include "pulse_daemon.hpp"
#include "support/capture_recorder.hpp"
#include "support/log_capture.hpp"

namespace velmaris::audio {
namespace {

using namespace std::chrono_literals;
using testing::CaptureRecorder;

// The part of a capture where something was playing.
std::vector<float> audible_part(const std::vector<float>& samples, float threshold = 0.02f) {
    // A sample counts as audible when its magnitude exceeds the threshold; the default 0.02 can be
    // lowered for quieter inputs.
    auto loud = [&](float s) { return std::fabs(s) > threshold; };
    auto first = std::find_if(samples.begin(), samples.end(), loud);
    // base() of the reverse iterator points one past the last loud sample. For {0, 0.5, 0, 0.3,
    // 0}, first is index 1 and last is index 4, giving {0.5, 0, 0.3}.
    auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    // With no loud sample, first is end() and last is begin(), so the check yields an empty vector
    // instead of an invalid range.
    if (first >= last) return {};
    return {first, last};
}

// Each test gets a fresh backend, recorder and runtime; the recorder stands as the streams' target
// and collects samples, chunks, devices and errors per role.
class PulseCaptureTest : public ::testing::Test {
protected:
    // Plays the tone to its end, lets the last buffers arrive, stops capture.
    void play_then_stop(testing::PulseDaemon& pulse, const std::string& sink, const std::vector<float>& tone,
                        AudioStreamManager& streams) {
        auto player = pulse.play(sink, tone, 48000);
        ASSERT_TRUE(player);
        ASSERT_TRUE(player->wait(10s));
        // The player ending does not mean the capture has received everything, so a short pause
        // comes before the streams are stopped.
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(streams.stop_all());
    }

    std::shared_ptr<PulseBackend> backend = std::make_shared<PulseBackend>();
    std::shared_ptr<CaptureRecorder> target = std::make_shared<CaptureRecorder>();
    core::Runtime runtime;
};

TEST_F(PulseCaptureTest, ListsTheTestDevicesByDescriptionWithoutMonitors) {
    VELMARIS_START_PULSE(pulse);
    ASSERT_TRUE(pulse->load_standard_devices());
    // The description holds spaces, so it is quoted inside the module argument; it is expected to
    // be listed as "Test Speaker Two".
    ASSERT_TRUE(pulse->load_module("module-null-sink", {"sink_name=second", "sink_properties=\"device.description='Test Speaker Two'\""}));

    auto listed = devices::list_audio_devices(*backend);
    ASSERT_TRUE(listed) << listed.error().message;
    // The expected order lists outputs before the input. The feed sink "MicFeed" shows up as an
    // output, and no ".monitor" source appears at all.
    const std::vector<AudioDevice> expected = {{"TestSpeaker", AudioDeviceType::Output},
                                               {"MicFeed", AudioDeviceType::Output},
                                               {"Test Speaker Two", AudioDeviceType::Output},
                                               {"TestMic", AudioDeviceType::Input}};
    EXPECT_EQ(*listed, expected);

    EXPECT_EQ(*devices::get_default_input_device(*backend), (AudioDevice{"TestMic", AudioDeviceType::Input}));
    EXPECT_EQ(*devices::get_default_output_device(*backend), (AudioDevice{"TestSpeaker", AudioDeviceType::Output}));
    // Changing the default sink must change the reported default output right away, with nothing
    // cached between the calls.
    ASSERT_TRUE(pulse->pactl({"set-default-sink", "second"}));
    EXPECT_EQ(devices::get_default_output_device(*backend)->name, "Test Speaker Two");
    // A monitor as the default source is no microphone.
    ASSERT_TRUE(pulse->pactl({"set-default-source", "test_speaker.monitor"}));
    EXPECT_EQ(devices::get_default_input_device(*backend).error().message, "No default input device found");
}

TEST_F(PulseCaptureTest, MicrophoneStreamDeliversThePlayedTone) {
    VELMARIS_START_PULSE(pulse);
    ASSERT_TRUE(pulse->load_standard_devices());
    AudioStreamManager streams(target, runtime, {backend});
    ASSERT_TRUE(streams.start_streams(AudioDevice{"TestMic", AudioDeviceType::Input}, std::nullopt));
    // The tone goes into the feed sink, whose monitor is remapped into TestMic, so it reaches the
    // stream as microphone input.
    play_then_stop(*pulse, "mic_feed", testing::sine(440.0, 0.5, 3.0, 48000), streams);

    auto heard = audible_part(target->samples(DeviceRole::Microphone), 0.005f);
    // More than 96000 samples means over two seconds at 48 kHz arrived above the low 0.005
    // threshold.
    ASSERT_GT(heard.size(), 48000u * 2) << "the tone did not arrive";
    EXPECT_NEAR(testing::zero_crossing_frequency(heard, 48000), 440.0, 3.0);
    // The microphone chain steers the tone to -23 LUFS: a sine's peak near 0.108.
    std::vector<float> settled(heard.end() - 24000, heard.end() - 2400);
    EXPECT_NEAR(testing::peak(settled), 0.108f, 0.025f);
    // No sample of the processed microphone signal may exceed the normaliser's ceiling, beyond a
    // tiny float margin.
    EXPECT_LE(testing::peak(heard), LoudnessNormalizer::kCeiling + 1e-4f);
    EXPECT_EQ(target->chunks().front().sample_rate, 48000u);
}

TEST_F(PulseCaptureTest, SpeakerMonitorDeliversWhatPlaysOnTheSpeaker) {
    VELMARIS_START_PULSE(pulse);
    ASSERT_TRUE(pulse->load_standard_devices());
    AudioStreamManager streams(target, runtime, {backend});
    ASSERT_TRUE(streams.start_streams(std::nullopt, AudioDevice{"TestSpeaker", AudioDeviceType::Output}));
    // The system stream can appear after start_streams returns, so this polls up to 500 times 10
    // ms, five seconds in all.
    for (int i = 0; i < 500 && !streams.has_system_stream(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(streams.has_system_stream());
    EXPECT_EQ(target->device(DeviceRole::System)->name, "TestSpeaker");

    play_then_stop(*pulse, "test_speaker", testing::sine(1000.0, 0.5, 2.0, 48000), streams);

    auto heard = audible_part(target->samples(DeviceRole::System));
    ASSERT_GT(heard.size(), 48000u) << "nothing arrived from the monitor";
    // The played amplitude was 0.5, and the peak must match it within 0.03.
    EXPECT_NEAR(testing::peak(heard), 0.5f, 0.03f);  // system audio is captured raw
    EXPECT_NEAR(testing::zero_crossing_frequency(heard, 48000), 1000.0, 5.0);
}

TEST_F(PulseCaptureTest, WithoutAnySpeakerTheRecordingGoesOnMicrophoneOnly) {
    VELMARIS_START_PULSE(pulse);
    // Only a sine source is loaded, so the microphone exists but no sink does, and the requested
    // speaker cannot be found.
    ASSERT_TRUE(pulse->load_module("module-sine-source",
                                   {"source_name=test_mic", "frequency=440", "source_properties=device.description=TestMic"}));
    testing::LogCapture log;
    AudioStreamManager streams(target, runtime, {backend});
    ASSERT_TRUE(streams.start_streams(AudioDevice{"TestMic", AudioDeviceType::Input},
                                      AudioDevice{"TestSpeaker", AudioDeviceType::Output}));
    // The system stream's failure is reported from a runtime task, so the test waits until the
    // runtime is idle before checking the log.
    ASSERT_TRUE(runtime.wait_idle(15s));
    EXPECT_TRUE(log.contains("⚠️ Failed to create system audio stream (continuing mic-only): "
                             "Device not found or no compatible configuration available: TestSpeaker"));
    // Only the microphone stream survives, and the recorder never gets a system device.
    EXPECT_EQ(streams.active_stream_count(), 1u);
    EXPECT_TRUE(target->wait_for_samples(DeviceRole::Microphone, 4800, 5s));
    EXPECT_EQ(target->device(DeviceRole::System), nullptr);
}

// With no modules loaded beyond the protocol, the listing succeeds but is empty, and both default
// lookups fail with their messages.
TEST_F(PulseCaptureTest, NoDevicesAtAll) {
    VELMARIS_START_PULSE(pulse);
    auto listed = devices::list_audio_devices(*backend);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    EXPECT_EQ(devices::get_default_input_device(*backend).error().message, "No default input device found");
    EXPECT_EQ(devices::get_default_output_device(*backend).error().message, "No default output device found");
    AudioStreamManager streams(target, runtime, {backend});
    // A named device that is missing fails with the device's name in the message.
    EXPECT_EQ(streams.start_streams(AudioDevice{"TestMic", AudioDeviceType::Input}, std::nullopt).error().message,
              "Device not found or no compatible configuration available: TestMic");
    // Asking for no device at all is an error too, since no stream would be created.
    EXPECT_EQ(streams.start_streams(std::nullopt, std::nullopt).error().message, "No audio streams could be created");
}

TEST_F(PulseCaptureTest, UnpluggedMicrophoneIsReportedAndReconnected) {
    VELMARIS_START_PULSE(pulse);
    // The returned index is the microphone's remap module, which the test later unloads to
    // simulate an unplug.
    auto mic_module = pulse->load_standard_devices();
    ASSERT_TRUE(mic_module);
    AudioStreamManager streams(target, runtime, {backend});
    ASSERT_TRUE(streams.start_streams(AudioDevice{"TestMic", AudioDeviceType::Input}, std::nullopt));
    ASSERT_TRUE(target->wait_for_samples(DeviceRole::Microphone, 4800, 5s));

    auto events = std::make_shared<core::Channel<DeviceEvent>>();
    DeviceMonitor monitor(events, {100ms, 200ms, [this] { return devices::list_audio_devices(*backend); }});
    ASSERT_TRUE(monitor.start(AudioDevice{"TestMic", AudioDeviceType::Input}, std::nullopt));
    // Device list changes are skipped. Each wait is up to five seconds, and the first other event
    // is returned, or nullopt once a wait passes with no event.
    auto next_device_event = [&]() -> std::optional<DeviceEvent> {
        while (auto event = events->receive_for(5s)) {
            if (event->type != DeviceEvent::Type::DeviceListChanged) return event;
        }
        return std::nullopt;
    };

    ASSERT_TRUE(pulse->unload_module(*mic_module));
    EXPECT_TRUE(target->wait_for_error(AudioErrorKind::DeviceDisconnected, 5s));
    EXPECT_EQ(next_device_event(), DeviceEvent::disconnected("TestMic", DeviceRole::Microphone));
    // While the device is gone, reconnection succeeds as a call but reports false, meaning no
    // stream was rebuilt.
    EXPECT_FALSE(*reconnect_device(*backend, streams, *target, "TestMic", DeviceRole::Microphone));

    // The remap source is recreated under the same names, which the monitor must report as a
    // reconnection of "TestMic".
    ASSERT_TRUE(pulse->load_module("module-remap-source", {"master=mic_feed.monitor", "source_name=test_mic",
                                                           "source_properties=device.description=TestMic"}));
    EXPECT_EQ(next_device_event(), DeviceEvent::reconnected("TestMic", DeviceRole::Microphone));
    auto reconnected = reconnect_device(*backend, streams, *target, "TestMic", DeviceRole::Microphone);
    ASSERT_TRUE(reconnected) << reconnected.error().message;
    EXPECT_TRUE(*reconnected);
    // The old samples are dropped, so the wait below only passes if the new stream delivers.
    target->clear_samples();
    EXPECT_TRUE(target->wait_for_samples(DeviceRole::Microphone, 4800, 5s));
}

TEST_F(PulseCaptureTest, SpokenWordsArriveFromALowRateMicrophone) {
    VELMARIS_START_PULSE(pulse);
    // A mono sink at 22050 Hz makes the microphone run below 48 kHz, so the capture chain has to
    // upsample.
    ASSERT_TRUE(pulse->load_module("module-null-sink", {"sink_name=mic_feed", "rate=22050", "channels=1",
                                                        "sink_properties=device.description=MicFeed"}));
    ASSERT_TRUE(pulse->load_module("module-remap-source", {"master=mic_feed.monitor", "source_name=test_mic",
                                                           "source_properties=device.description=TestMic"}));
    const auto speech = pulse->dir() / "speech.wav";
    // Spoken words are synthesised into a WAV file in the daemon's folder, then played through the
    // low-rate feed.
    auto espeak = core::Child::start({"espeak-ng", "-w", speech.string(), "hello from the test"});
    ASSERT_TRUE(espeak);
    ASSERT_TRUE(espeak->wait(20s));

    testing::LogCapture log;
    AudioStreamManager streams(target, runtime, {backend});
    ASSERT_TRUE(streams.start_streams(AudioDevice{"TestMic", AudioDeviceType::Input}, std::nullopt));
    // The log confirms which resampler was picked for the 22050 Hz microphone.
    EXPECT_TRUE(log.contains("Resampling strategy: High-quality upsampling (sinc_len=512, Cubic interpolation)"));
    auto player = pulse->play_file("mic_feed", speech);
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->wait(20s));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(streams.stop_all());
    auto heard = audible_part(target->samples(DeviceRole::Microphone), 0.005f);
    // 24000 samples at 48 kHz is half a second of audible output.
    EXPECT_GT(heard.size(), 48000u / 2);  // about a second of speech
    // The chunks reach the target at 48000 Hz, even though the source ran at 22050 Hz.
    EXPECT_EQ(target->chunks().back().sample_rate, 48000u);
}

}  // namespace
}  // namespace velmaris::audio
