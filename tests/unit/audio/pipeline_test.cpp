/*
 * Exercises the audio pipeline that turns microphone and system chunks into mixed 600 ms windows:
 * the sample mixer, the per-channel ring buffers and how windows are cut from them, overflow
 * trimming, chunk statistics and size-or-time batching, and then the whole task as the recording
 * manager drives it. The unit tests build an AudioPipeline directly through PipelineFixture and
 * set its mic_buffer and system_buffer by hand before each call. The PipelineTask tests start an
 * AudioPipelineManager and feed chunks through the capture sender. Each must end with stop(),
 * which drops that sender before flushing and stopping so the pipeline sees its input close; the
 * saved windows are then read from the saver channel.
 */
#include <gtest/gtest.h>

#include <thread>

#include "audio/pipeline.hpp"
#include "cloud_streaming/session_slot.hpp"
#include "support/log_capture.hpp"

namespace velmaris::audio {
namespace {
using namespace std::chrono_literals;
using Windows = std::pair<std::vector<float>, std::vector<float>>;

// Builds a mono test chunk at 48 kHz filled with one value; id and timestamp default to zero for
// tests that do not check them.
AudioChunk chunk(DeviceRole role, std::size_t n, float value, std::uint64_t id = 0, double timestamp = 0) {
    return AudioChunk{std::vector<float>(n, value), timestamp, id, 48000, role};
}

// Owns the three channels an AudioPipeline needs, declared before the pipeline so they are built
// before its constructor takes their ends; the mic is described as wired and the output as
// Bluetooth.
struct PipelineFixture {
    PipelineFixture()
        : chunks(make_channel<AudioChunk>()),
          segments(make_channel<AudioChunk>()),
          resets(make_channel<ResetRequest>()),
          pipeline(chunks.receiver, segments.sender, 48000, {"Mic", DeviceConnectionType::Wired},
                   {"Speakers", DeviceConnectionType::Bluetooth}, resets.receiver) {}
    ChannelPair<AudioChunk> chunks;
    ChannelPair<AudioChunk> segments;
    ChannelPair<ResetRequest> resets;
    AudioPipeline pipeline;
};

// Mixing adds the channels sample by sample and clips to [-1, 1]; where one channel is shorter the
// longer one's samples pass alone, so the third microphone sample 1.5 has no system sample beside
// it and clips to 1.0.
TEST(PipelineMixing, SumsAndClips) {
    struct Case {
        std::vector<float> mic;
        std::vector<float> system;
        std::vector<float> mixed;
    };
    // Two empty channels give an empty mix, and an empty microphone still yields the clipped
    // system samples.
    const Case cases[] = {
        {{0.5f}, {0.75f}, {1.0f}},
        {{0.9f}, {0.9f}, {1.0f}},
        {{-0.8f}, {-0.7f}, {-1.0f}},
        {{0.25f, -0.5f}, {0.25f, 0.25f}, {0.5f, -0.25f}},
        {{0.1f, 0.2f, 1.5f}, {0.3f}, {0.4f, 0.2f, 1.0f}},
        {{}, {-2.0f, 0.5f}, {-1.0f, 0.5f}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(pipeline::mix_channels(c.mic, c.system), c.mixed);
}

TEST(PipelineRingBuffers, WindowsAreCutAsSoonAsEitherChannelHasOne) {
    PipelineFixture f;
    auto& p = f.pipeline;
    // 600 ms at 48 kHz is 28800 samples per window, and each buffer is capped at eight windows,
    // 230400 samples, the 4800 ms reported in the pipeline's startup log.
    ASSERT_EQ(p.window_samples, 28800u);
    ASSERT_EQ(p.max_buffer_samples, 230400u);
    struct Case {
        std::size_t mic;
        std::size_t system;
        bool window;
        std::size_t mic_real;     // samples of the channel in its window; the rest is silence
        std::size_t system_real;
        std::size_t mic_left;
        std::size_t system_left;
    };
    // Worked row: 1000 mic and 30000 system samples give 1000 real mic samples plus 27800 zeros,
    // and 28800 system samples with 1200 left over; one call cuts at most one window, so 60000 mic
    // samples leave 31200, while 28799 on both sides cuts nothing and consumes nothing.
    const Case cases[] = {
        {28800, 0, true, 28800, 0, 0, 0},
        {28800, 1000, true, 28800, 1000, 0, 0},
        {1000, 30000, true, 1000, 28800, 0, 1200},
        {60000, 100, true, 28800, 100, 31200, 0},
        {28799, 28799, false, 0, 0, 28799, 28799},
    };
    for (const auto& c : cases) {
        p.mic_buffer.assign(c.mic, 0.5f);
        p.system_buffer.assign(c.system, 0.25f);
        auto windows = pipeline::take_aligned_window(p);
        ASSERT_EQ(windows.has_value(), c.window) << c.mic << "/" << c.system;
        EXPECT_EQ(p.mic_buffer.size(), c.mic_left);
        EXPECT_EQ(p.system_buffer.size(), c.system_left);
        if (!windows) continue;
        ASSERT_EQ(windows->first.size(), 28800u);
        ASSERT_EQ(windows->second.size(), 28800u);
        // The mic window holds 0.5 where it is real and 0.0 in the padding, so the two counts
        // together account for all 28800 samples.
        EXPECT_EQ(std::count(windows->first.begin(), windows->first.end(), 0.5f), static_cast<long>(c.mic_real));
        EXPECT_EQ(std::count(windows->second.begin(), windows->second.end(), 0.25f), static_cast<long>(c.system_real));
        EXPECT_EQ(std::count(windows->first.begin(), windows->first.end(), 0.0f), static_cast<long>(28800 - c.mic_real));
    }
    // The last partial window: padded, and nothing at all from empty buffers.
    p.mic_buffer.assign(100, 0.5f);
    p.system_buffer.clear();
    // The final window pads the 100 leftover mic samples to a full 28800 and an empty system side
    // to silence; once both buffers are empty the second call returns nothing.
    auto last = pipeline::take_final_window(p);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->first.size(), 28800u);
    EXPECT_EQ(std::count(last->first.begin(), last->first.end(), 0.5f), 100);
    EXPECT_FALSE(pipeline::take_final_window(p));
}

// Filling the mic buffer to its cap and adding 1000 samples forces a trim: 231400 exceeds 230400
// by 1000, so the 1000 oldest samples go and the new ones sit at the end.
TEST(PipelineRingBuffers, OverflowDropsTheOldestSamples) {
    testing::LogCapture logs;
    PipelineFixture f;
    auto& p = f.pipeline;
    p.mic_buffer.assign(230400, 0.1f);
    pipeline::buffer_incoming_chunk(p, DeviceRole::Microphone, chunk(DeviceRole::Microphone, 1000, 0.9f));
    EXPECT_EQ(p.mic_buffer.size(), 230400u);
    EXPECT_EQ(p.mic_buffer.back(), 0.9f);
    // The 1000 new samples fill the last 1000 slots, so index 229399 holds the newest surviving
    // old sample.
    EXPECT_EQ(p.mic_buffer[230400 - 1001], 0.1f);
    EXPECT_TRUE(logs.contains("⚠️ Microphone buffer overflow: 231400 > 230400 samples, dropping oldest 1000 samples"));

    p.system_buffer.assign(230400, 0.1f);
    // System overflow is logged with its own, louder message than the microphone one; both texts
    // are pinned here.
    pipeline::buffer_incoming_chunk(p, DeviceRole::System, chunk(DeviceRole::System, 10, 0.9f));
    EXPECT_EQ(p.system_buffer.size(), 230400u);
    EXPECT_TRUE(logs.contains("🔴 SYSTEM AUDIO BUFFER OVERFLOW: 230410 > 230400 samples, dropping 10 samples - THIS CAUSES DISTORTION!"));
}

// chunk_stats derives duration from sample count and rate: 480 samples at 48000 Hz are 10 ms and
// 960 are 20 ms, 30 ms in all.
TEST(BatchStatistics, SummariesOfChunkRecords) {
    const auto t0 = std::chrono::steady_clock::time_point{};
    const std::vector<float> loud(480, -0.5f);
    const std::vector<ChunkStats> batch = {chunk_stats(loud, 1, 48000, t0), chunk_stats(std::vector<float>(960, 0.25f), 2, 48000, t0 + 2s)};
    EXPECT_DOUBLE_EQ(batch[0].duration_ms, 10.0);
    EXPECT_FLOAT_EQ(batch[0].mean_abs_amplitude, 0.5f);
    // An empty chunk has no mean amplitude, so it reports NaN rather than zero.
    EXPECT_TRUE(std::isnan(chunk_stats({}, 3, 48000, t0).mean_abs_amplitude));
    const auto summary = summarize_chunks(batch);
    EXPECT_EQ(summary.chunk_count, 2u);
    EXPECT_EQ(summary.total_samples, 1440u);
    EXPECT_DOUBLE_EQ(summary.total_duration_ms, 30.0);
    // Two chunks whose records are 2 s apart give 2 / 2 s = 1 chunk per second; a single chunk
    // spans no time and reports 0.
    EXPECT_DOUBLE_EQ(summary.chunks_per_second, 1.0);
    // The average is taken over chunks, not samples: (0.5 + 0.25) / 2 = 0.375, whereas weighting
    // by the 480 and 960 samples would give about 0.333.
    EXPECT_FLOAT_EQ(summary.average_amplitude, 0.375f);
    const auto single = summarize_chunks(std::vector<ChunkStats>{batch[0]});
    EXPECT_EQ(single.chunks_per_second, 0.0);
    EXPECT_EQ(summarize_chunks({}).chunk_count, 0u);
}

// With a batch size of 50 and a 300 ms wait, 120 items make two full batches at once and a third
// batch of the remaining 20 once the wait runs out; each result is the item count the batch
// function returned.
TEST(BatchStatistics, BatchesBySizeThenByTheMaximumWait) {
    BatchProcessor<int, std::size_t> batches([](std::span<const int> items) { return items.size(); }, 50, 300ms);
    for (int i = 0; i < 120; ++i) batches.send(i);
    // The loop polls for up to 3 s for the third result, far past the 300 ms wait, so a slow
    // machine does not fail the test.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (batches.results().size() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(batches.results(), (std::vector<std::size_t>{50, 50, 20}));
}

// The pipeline task as the recording manager runs it.
class PipelineTask : public ::testing::Test {
protected:
    // Clearing the shared pre-connection queue before and after each test keeps the two-window
    // count checked below from picking up audio left by another test.
    void SetUp() override { cloud_streaming::clear_pre_connection_audio(); }
    void TearDown() override { cloud_streaming::clear_pre_connection_audio(); }

    void start() {
        auto saver = make_channel<AudioChunk>();
        saver_ = saver.receiver;
        auto segments = make_channel<AudioChunk>();
        segments_ = segments.receiver;
        // The start callback hands over the capture sender, kept in capture_ so the test alone
        // feeds chunks; the saver and segment receivers are kept to read the output.
        ASSERT_TRUE(manager_.start([this](ChunkSender sender) { capture_ = std::move(sender); }, segments.sender, 48000,
                                   saver.sender, {"Mic", DeviceConnectionType::Wired}, {"Out", DeviceConnectionType::Unknown}));
    }
    // What a recording stop does: capture lets go, then flush and stop.
    void stop() {
        // Dropping the sender closes the chunk channel, which is what lets the pipeline log its
        // processed-chunk count and finish.
        capture_.reset();
        ASSERT_TRUE(manager_.force_flush());
        ASSERT_TRUE(manager_.stop());
    }
    // Drains only what the saver channel already holds, without blocking.
    std::vector<AudioChunk> saved() {
        std::vector<AudioChunk> out;
        while (auto c = saver_->try_receive()) out.push_back(std::move(*c));
        return out;
    }

    testing::LogCapture logs_;
    AudioPipelineManager manager_;
    ChunkSender capture_;
    ChunkReceiver saver_;
    ChunkReceiver segments_;
};

TEST_F(PipelineTask, MixesBothChannelsAndKeepsTheTailAtStop) {
    start();
    // Three 9600-sample mic chunks at 0.2 s steps add up to exactly one 28800-sample window, cut
    // on the third chunk before any system audio arrives.
    for (int i = 0; i < 3; ++i) capture_.send(chunk(DeviceRole::Microphone, 9600, 0.25f, i, 0.2 * i));
    capture_.send(chunk(DeviceRole::System, 9600, 0.5f, 0, 0.5));
    // The 9600 system samples at 0.5 and these 5000 mic samples at 0.25 stay below a window and
    // only come out at stop.
    capture_.send(chunk(DeviceRole::Microphone, 5000, 0.25f, 3, 0.8));
    stop();

    const auto windows = saved();
    ASSERT_EQ(windows.size(), 2u);
    // The microphone filled the first window before any system audio came:
    // its system half is silence.
    EXPECT_EQ(windows[0].samples, std::vector<float>(28800, 0.25f));
    EXPECT_EQ(windows[0].sample_rate, 48000u);
    EXPECT_EQ(windows[0].chunk_id, 0u);
    // The window carries the timestamp of the chunk that completed it, the third chunk at 0.2 × 2
    // = 0.4 s.
    EXPECT_DOUBLE_EQ(windows[0].timestamp, 0.4);
    // The rest arrives at stop as one padded window instead of being dropped.
    ASSERT_EQ(windows[1].samples.size(), 28800u);
    // In the tail, the first 5000 samples hold both channels, 0.25 + 0.5 = 0.75; samples 5000 to
    // 9599 hold system audio alone at 0.5; the remaining 19200 are padding.
    EXPECT_EQ(windows[1].samples[0], 0.75f);
    EXPECT_EQ(windows[1].samples[4999], 0.75f);
    EXPECT_EQ(windows[1].samples[5000], 0.5f);
    EXPECT_EQ(windows[1].samples[9599], 0.5f);
    EXPECT_EQ(std::count(windows[1].samples.begin(), windows[1].samples.end(), 0.0f), 28800 - 9600);
    // The tail takes the timestamp of the last chunk received, 0.8 s.
    EXPECT_DOUBLE_EQ(windows[1].timestamp, 0.8);
    // The same windows went to live transcription (no session: the queue).
    EXPECT_EQ(cloud_streaming::pre_connection_audio_snapshot().size(), 2u);
    // After stop the segment channel is closed and, in this run, empty.
    EXPECT_TRUE(segments_->is_closed());
    EXPECT_FALSE(segments_->try_receive());
    // The flush from force_flush arrives as flush signal number 0.
    EXPECT_TRUE(logs_.contains("📥 Received FLUSH signal #0 - flushing VAD processor"));
    // The five chunks counted are the five audio chunks sent above.
    EXPECT_TRUE(logs_.contains("Audio pipeline: sender closed after processing 5 chunks"));
    EXPECT_TRUE(logs_.contains("DUAL-CHANNEL: Mic VAD processor ready (SPEAKER_00 = You)"));
    EXPECT_TRUE(logs_.contains("   Mic: 'Mic' (Wired) - Buffer: (20ms, 50ms)"));
    EXPECT_TRUE(logs_.contains("🔊 Ring buffer initialized: window=600ms (28800 samples), max=4800ms (230400 samples)"));
}

// A flush signal for n carries chunk id UINT64_MAX − n, and the log reports the number n taken
// back from that id.
TEST_F(PipelineTask, FlushSignalsAreNumberedFromTheTop) {
    start();
    AudioChunk signal = flush_signal(2);
    EXPECT_EQ(signal.chunk_id, std::numeric_limits<std::uint64_t>::max() - 2);
    capture_.send(std::move(signal));
    stop();
    EXPECT_TRUE(logs_.contains("📥 Received FLUSH signal #2 - flushing VAD processor"));
    // A flush signal carries no audio, so nothing reaches the saver.
    EXPECT_TRUE(saved().empty());
}

TEST_F(PipelineTask, AResetIsAnsweredPromptlyAndEmptiesTheBuffers) {
    start();
    // 20000 mic samples stay below one window, so they wait in the ring buffer until the reset.
    capture_.send(chunk(DeviceRole::Microphone, 20000, 0.5f));
    // The pause gives the pipeline time to take that chunk into its buffer before the reset
    // request.
    std::this_thread::sleep_for(100ms);
    // The reset request carries a shared promise; the pipeline answers by setting it, and the
    // future shows when it did.
    auto ack = std::make_shared<std::promise<void>>();
    auto acked = ack->get_future();
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager_.vad_reset_sender().send(ack));
    ASSERT_EQ(acked.wait_for(200ms), std::future_status::ready);
    // The answer must come within 150 ms of the request.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 150ms);
    capture_.send(chunk(DeviceRole::Microphone, 28800, 0.25f));
    stop();
    const auto windows = saved();
    ASSERT_EQ(windows.size(), 1u);
    // Had the reset kept the 20000 samples at 0.5, they would have led the next window and pushed
    // the rest into a second, padded window; one window with no 0.5 sample shows the buffer was
    // emptied.
    EXPECT_EQ(std::count(windows[0].samples.begin(), windows[0].samples.end(), 0.5f), 0);
    EXPECT_TRUE(logs_.contains("🔄 VAD state reset (cloud route: mic VAD only), ring buffer cleared"));
}

}  // namespace
}  // namespace velmaris::audio
