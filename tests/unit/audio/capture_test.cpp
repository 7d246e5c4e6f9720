/*
 * Tests the audio capture path from device samples to a recording target, using a recorder target
 * and a fake device backend in place of real hardware. The capture processor tests check which
 * resampler and filters are built for each input rate and device role, how odd-sized callbacks are
 * held until a full chunk, how integer samples are scaled and channels averaged, and how stream
 * error texts are sorted into kinds. The stream manager tests start, stop and restart microphone
 * and system streams on that backend. They also check what a start answers when a device is
 * missing, fails, or offers a sample format the code does not take.
 */
#include <gtest/gtest.h>

#include "audio/capture_processor.hpp"
#include "audio/devices/platform/fake_backend.hpp"
#include "audio/stream.hpp"
#include "support/capture_recorder.hpp"
#include "support/log_capture.hpp"

namespace velmaris::audio {
namespace {

using testing::CaptureRecorder;

// Builds a shared read-only device with a name and type for create_capture_processor.
std::shared_ptr<const AudioDevice> device(std::string name, AudioDeviceType type = AudioDeviceType::Input) {
    return std::make_shared<const AudioDevice>(AudioDevice{std::move(name), type});
}

// The input rate decides whether a resampler is built and which strategy it logs. The role decides
// the filters: only microphones get the high-pass filter and normalizer.
TEST(CaptureProcessor, ChainByRoleAndRate) {
    struct Row {
        std::uint32_t rate;
        DeviceRole role;
        bool resampler, filter;
        std::string logged;
    };
    const std::vector<Row> rows = {
        {48000, DeviceRole::Microphone, false, true, "uses 48000 Hz (matches pipeline)"},
        {44100, DeviceRole::System, true, false, "Resampling strategy: Small upsampling (sinc_len=256, Linear)"},
        {32000, DeviceRole::Microphone, true, true, "Moderate upsampling (sinc_len=384, Cubic)"},
        {96000, DeviceRole::System, true, false, "Anti-aliased downsampling (sinc_len=512, Cubic)"},
    };
    for (const auto& row : rows) {
        testing::LogCapture log;
        auto target = std::make_shared<CaptureRecorder>();
        auto p = create_capture_processor(device("Desk Mic"), target, row.rate, 2, row.role);
        // needs_resampling is true exactly when the rate differs from 48000. At 48000 no resampler
        // is built, and the log says the rate matches.
        EXPECT_EQ(p->needs_resampling(), row.rate != 48000);
        EXPECT_EQ(p->has_resampler(), row.resampler) << row.rate;
        EXPECT_EQ(p->has_high_pass(), row.filter) << row.rate;
        EXPECT_EQ(p->has_normalizer(), row.filter) << row.rate;
        EXPECT_TRUE(log.contains(row.logged)) << row.rate;
        // The mismatch warning appears for every rate except 48000.
        EXPECT_EQ(log.contains("SAMPLE RATE MISMATCH DETECTED"), row.rate != 48000);
    }
}

// A 44100 Hz system stream is fed in 320-sample pieces. The output is resampled to 48000 and sent
// in numbered chunks.
TEST(CaptureProcessor, BuffersOddCallbackSizesUntilAFullChunk) {
    auto target = std::make_shared<CaptureRecorder>();
    auto p = create_capture_processor(device("Line In"), target, 44100, 1, DeviceRole::System);
    // The tone is 440 Hz with a 0.5 peak, lasting 2 s at 44100 Hz, which the frequency, peak and
    // length checks below rely on.
    const auto tone = testing::sine(440.0, 0.5, 2.0, 44100);
    p->handle_samples({tone.data(), 320});
    EXPECT_TRUE(target->chunks().empty());  // 320 < 512: waits for more
    // Only whole 320-sample blocks are fed, 275 of them with the first. That is 88000 of the 88200
    // samples, or about 95782 at 48000.
    for (std::size_t i = 320; i + 320 <= tone.size(); i += 320) p->handle_samples({tone.data() + i, 320});
    auto samples = target->samples(DeviceRole::System);
    // The 2500-sample tolerance covers both the resampler latency and the samples that were never
    // fed.
    EXPECT_NEAR(static_cast<double>(samples.size()), 2.0 * 48000, 2500.0);  // less the converter latency
    // 9600 samples, 0.2 s at 48000, are cut from each end so edge effects do not skew the
    // frequency and peak checks.
    std::vector<float> middle(samples.begin() + 9600, samples.end() - 9600);
    EXPECT_NEAR(testing::zero_crossing_frequency(middle, 48000), 440.0, 1.0);
    EXPECT_NEAR(testing::peak(middle), 0.5f, 0.01f);  // system audio is captured raw
    auto chunks = target->chunks();
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.front().chunk_id, 0u);
    // Chunk ids start at 0 and rise by one, so the last id is the chunk count minus one.
    EXPECT_EQ(chunks.back().chunk_id, chunks.size() - 1);
    EXPECT_EQ(chunks.front().sample_rate, 48000u);
}

TEST(CaptureProcessor, ConvertsIntegerSamplesAndDownmixes) {
    auto target = std::make_shared<CaptureRecorder>();
    auto p = create_capture_processor(device("Speakers", AudioDeviceType::Output), target, 48000, 2, DeviceRole::System);
    // Three stereo frames of 16-bit samples at 48000, so no resampling is involved.
    const std::vector<std::int16_t> pcm = {-32768, -32768, 32767, 32767, 16384, 0};
    p->handle_buffer(RawBuffer{pcm.data(), pcm.size(), SampleFormat::I16});
    auto samples = target->samples(DeviceRole::System);
    ASSERT_EQ(samples.size(), 3u);
    // Samples are divided by 32767, so -32768 maps to about -1.0000305, just below -1.
    EXPECT_FLOAT_EQ(samples[0], -1.0000305f);
    EXPECT_FLOAT_EQ(samples[1], 1.0f);
    // The two channels are averaged: 16384/32767 is about 0.50002, and half of that is about
    // 0.25001.
    EXPECT_NEAR(samples[2], 0.25f, 1e-4f);

    // Nothing is processed while the recording is not active.
    target->recording = false;
    // With recording off the buffer is dropped, so the sample count stays at 3.
    p->handle_buffer(RawBuffer{pcm.data(), pcm.size(), SampleFormat::I16});
    EXPECT_EQ(target->samples(DeviceRole::System).size(), 3u);
}

// Error texts are sorted into kinds by what they contain. Any text that matches no known pattern
// becomes StreamFailed.
TEST(CaptureProcessor, StreamErrorsByKind) {
    struct Row {
        std::string error;
        AudioErrorKind kind;
    };
    const std::vector<Row> rows = {
        {"The requested device is no longer available", AudioErrorKind::DeviceDisconnected},
        {"device unavailable: Connection terminated", AudioErrorKind::DeviceDisconnected},
        {"No such device", AudioErrorKind::DeviceDisconnected},
        {"access denied", AudioErrorKind::PermissionDenied},
        {"Permission problem", AudioErrorKind::PermissionDenied},
        {"channel closed", AudioErrorKind::ChannelClosed},
        {"stream failed", AudioErrorKind::StreamFailed},
        {"Something odd", AudioErrorKind::StreamFailed},
    };
    for (const auto& row : rows) {
        auto target = std::make_shared<CaptureRecorder>();
        auto p = create_capture_processor(device("Desk Mic"), target, 48000, 1, DeviceRole::Microphone);
        testing::LogCapture log;
        handle_stream_error(*p, row.error);
        EXPECT_EQ(target->errors(), std::vector<AudioErrorKind>{row.kind}) << row.error;
        EXPECT_TRUE(log.contains("Audio stream error for Desk Mic: " + row.error));
        // The "Unknown audio error" line is logged only for the text that matched no pattern.
        EXPECT_EQ(log.contains("Unknown audio error: Something odd"), row.error == "Something odd");
    }
}

// Each test gets a fake backend with default devices "mic" (48000 Hz mono F32) and "spk", a
// recorder target and a runtime.
class StreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto mic = FakeBackend::endpoint("mic", "Desk Mic", DataFlow::Capture);
        mic.default_config = DeviceStreamConfig{48000, 1, SampleFormat::F32, std::nullopt};
        backend->add(mic);
        backend->add(FakeBackend::endpoint("spk", "Speakers", DataFlow::Render));
        backend->set_default(DataFlow::Capture, "mic");
        backend->set_default(DataFlow::Render, "spk");
    }
    AudioStreamManager::Options options() { return {backend, std::chrono::milliseconds(1)}; }
    // Answers the first stream on the endpoint that is playing, or null, so stopped or failed
    // streams are skipped.
    std::shared_ptr<FakeStream> stream_on(const std::string& id) {
        for (auto& s : backend->streams()) {
            if (s->endpoint().id == id && s->playing()) return s;
        }
        return nullptr;
    }
    // Polls every 2 ms, up to 500 times, for a playing stream on the endpoint.
    bool wait_for_stream(const std::string& id) {
        for (int i = 0; i < 500 && !stream_on(id); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return stream_on(id) != nullptr;
    }

    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::shared_ptr<CaptureRecorder> target = std::make_shared<CaptureRecorder>();
    core::Runtime runtime;
};

TEST_F(StreamsTest, MicrophoneAndSystemStreamsDeliver) {
    AudioStreamManager streams(target, runtime, options());
    ASSERT_TRUE(streams.start_streams(AudioDevice{"Desk Mic", AudioDeviceType::Input},
                                      AudioDevice{"Speakers", AudioDeviceType::Output}));
    // The test waits for the speaker stream and then for the runtime to go idle before counting
    // streams.
    ASSERT_TRUE(wait_for_stream("spk"));
    EXPECT_TRUE(runtime.wait_idle(std::chrono::seconds(2)));
    EXPECT_EQ(streams.active_stream_count(), 2u);
    EXPECT_EQ(target->device(DeviceRole::Microphone)->name, "Desk Mic");
    EXPECT_EQ(target->device(DeviceRole::System)->name, "Speakers");

    // 960 mono mic samples, and 1920 interleaved stereo samples that average down to 960 samples
    // of 0.25.
    std::vector<float> mic(960, 0.0f), stereo(1920, 0.25f);
    EXPECT_TRUE(stream_on("mic")->deliver(mic));
    EXPECT_TRUE(stream_on("spk")->deliver(stereo));
    EXPECT_EQ(target->samples(DeviceRole::Microphone).size(), 960u);
    EXPECT_EQ(target->samples(DeviceRole::System), std::vector<float>(960, 0.25f));

    auto spk = stream_on("spk");
    ASSERT_TRUE(streams.stop_all());
    // The speaker stream is kept before stop_all so the test can check that stopping it reached
    // the backend.
    EXPECT_TRUE(spk->stopped());
    EXPECT_EQ(streams.active_stream_count(), 0u);
    testing::LogCapture log;
    ASSERT_TRUE(streams.stop_all());
    // Stopping with nothing running logs only the start and success lines.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"Stopping all audio streams", "All audio streams stopped successfully"}));
}

TEST_F(StreamsTest, StartWithoutDevicesOrWithAFailingSystemStream) {
    {
        AudioStreamManager streams(target, runtime, options());
        // Without any devices, no stream is built and the start fails.
        auto status = streams.start_streams(std::nullopt, std::nullopt);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().message, "No audio streams could be created");
    }
    // The system stream fails to build, but the start still succeeds with the microphone alone and
    // logs a warning.
    backend->fail_build("spk", "The loopback stream could not be built");
    testing::LogCapture log;
    AudioStreamManager streams(target, runtime, options());
    ASSERT_TRUE(streams.start_streams(AudioDevice{"Desk Mic", AudioDeviceType::Input},
                                      AudioDevice{"Speakers", AudioDeviceType::Output}));
    ASSERT_TRUE(runtime.wait_idle(std::chrono::seconds(2)));
    EXPECT_TRUE(log.contains("⚠️ Failed to create system audio stream (continuing mic-only): "
                             "The loopback stream could not be built"));
    EXPECT_EQ(streams.active_stream_count(), 1u);
    EXPECT_EQ(target->device(DeviceRole::System), nullptr);
}

TEST_F(StreamsTest, MicrophoneFailureFailsTheStart) {
    // The mic stream builds but fails to play, and the start answers that play error.
    backend->fail_play("mic", "access denied");
    AudioStreamManager streams(target, runtime, options());
    auto status = streams.start_streams(AudioDevice{"Desk Mic", AudioDeviceType::Input}, std::nullopt);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "access denied");

    // With the mic removed and no default capture device, the name cannot be resolved.
    backend->remove("mic");
    backend->set_default(DataFlow::Capture, std::nullopt);
    status = streams.start_streams(AudioDevice{"Desk Mic", AudioDeviceType::Input}, std::nullopt);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "Device not found or no compatible configuration available: Desk Mic");
}

// The endpoint's default format is U16, which the manager refuses, naming the format.
TEST_F(StreamsTest, UnsupportedSampleFormatIsRefused) {
    auto odd = FakeBackend::endpoint("u16", "Odd Mic", DataFlow::Capture);
    odd.default_config = DeviceStreamConfig{48000, 1, SampleFormat::U16, std::nullopt};
    backend->add(odd);
    AudioStreamManager streams(target, runtime, options());
    auto status = streams.start_streams(AudioDevice{"Odd Mic", AudioDeviceType::Input}, std::nullopt);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "Unsupported sample format: U16");
}

// A restart stops the running system stream and starts a new one. When the rebuild fails, no
// system stream is left.
TEST_F(StreamsTest, RestartReplacesOneStream) {
    AudioStreamManager streams(target, runtime, options());
    // Restarting with nothing running simply creates the stream.
    ASSERT_TRUE(streams.restart_system_stream(AudioDevice{"Speakers", AudioDeviceType::Output}));
    auto first = stream_on("spk");
    ASSERT_TRUE(first);
    ASSERT_TRUE(streams.restart_system_stream(AudioDevice{"Speakers", AudioDeviceType::Output}));
    EXPECT_TRUE(first->stopped());
    EXPECT_NE(stream_on("spk"), first);

    backend->fail_build("spk", "gone");
    // The build failure makes the restart answer false, and the old stream is gone as well.
    EXPECT_FALSE(streams.restart_system_stream(AudioDevice{"Speakers", AudioDeviceType::Output}));
    EXPECT_FALSE(streams.has_system_stream());
}

}  // namespace
}  // namespace velmaris::audio
