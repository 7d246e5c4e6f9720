/*
 * Unit tests for RecordingState, driven by a steady clock the test moves by hand. They cover the
 * verdicts reached on reported audio errors: a rolling 120 s window of ten, a session cap of one
 * hundred, and kinds that are fatal at once. They also cover pause and active-time accounting, how
 * chunks are forwarded to or withheld from a channel sender and which instants they move,
 * numbering of delivered capture buffers, and the reset done by cleanup. Each test builds its own
 * state through RecordingState::create, calls start before reporting or sending, and reads results
 * back through getters and the error callback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "audio/recording_state.hpp"
#include "support/log_capture.hpp"

namespace velmaris::audio {
namespace {

using namespace std::chrono_literals;

// A steady clock the test moves by hand.
struct ManualClock {
    // The tick counter sits behind a shared_ptr so that every clock handed out by clock() reads
    // the same value that advance() changes. It starts at a nonzero count rather than at the
    // clock's epoch.
    std::shared_ptr<std::atomic<std::chrono::steady_clock::duration::rep>> ticks =
        std::make_shared<std::atomic<std::chrono::steady_clock::duration::rep>>(1'000'000'000);
    SteadyClock clock() const {
        // The lambda captures the shared pointer by value, so the clock stays valid inside
        // RecordingState even after this ManualClock is gone, and each call loads the current
        // count.
        return [t = ticks] { return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(t->load())); };
    }
    // The nanoseconds are converted to the steady clock's own tick unit before the atomic add, so
    // advance works whatever that unit is.
    void advance(std::chrono::nanoseconds d) { ticks->fetch_add(std::chrono::steady_clock::duration(d).count()); }
};

// One invocation of the error callback, kept so the test can check which reports were judged
// fatal.
struct ReportedError {
    AudioErrorKind kind;
    bool fatal;
};

// Positional aggregate initialisation, so the argument order must follow AudioChunk's field order.
AudioChunk chunk_of(DeviceRole role, std::vector<float> samples) {
    return AudioChunk{std::move(samples), 0, 1, 48000, role};
}

TEST(RecordingState, ErrorVerdicts) {
    struct Case {
        const char* name;
        std::vector<AudioErrorKind> reports;
        std::chrono::seconds spacing;
        std::size_t fatal_at;  // index of the first fatal verdict; reports.size() for none
        const char* log_line;
    };
    const auto many = [](AudioErrorKind kind, std::size_t n) { return std::vector<AudioErrorKind>(n, kind); };
    // In the 121 s case, each earlier report has already left the 120 s window when the next
    // arrives, so the window never reaches ten. Only the session cap can fire, at index 99 for the
    // hundredth report.
    const std::vector<Case> cases = {
        {"nine in the window are tolerated", many(AudioErrorKind::StreamFailed, 9), 1s, 9, nullptr},
        {"the tenth within 120 s is fatal", many(AudioErrorKind::StreamFailed, 10), 1s, 9,
         "Too many recoverable errors in the last 120s (10 >= 10), stopping recording"},
        {"spaced out, the 100th of the session is fatal", many(AudioErrorKind::DeviceDisconnected, 100), 121s, 99,
         "Recoverable error session cap reached (100 >= 100), stopping recording"},
        {"permission denied is fatal at once", {AudioErrorKind::PermissionDenied}, 1s, 0,
         "Non-recoverable audio error: PermissionDenied"},
        {"every fatal kind is fatal at once", {AudioErrorKind::SampleRateUnsupported}, 1s, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture logs(core::log::Level::Debug);
        ManualClock clock;
        auto state = RecordingState::create(clock.clock());
        state->start();
        std::vector<ReportedError> seen;
        state->set_error_callback([&](AudioErrorKind kind, bool fatal) { seen.push_back({kind, fatal}); });
        // The clock moves after each report, so report i is made at i times the spacing.
        for (auto kind : c.reports) {
            state->report_error(kind);
            clock.advance(c.spacing);
        }
        ASSERT_EQ(seen.size(), c.reports.size()) << "every report reaches the callback exactly once";
        // At most one report is fatal, the one at fatal_at. With fatal_at equal to the report
        // count, as in the nine-report case, none is.
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].fatal, i == c.fatal_at) << "report " << i;
        const bool fatal = c.fatal_at < c.reports.size();
        EXPECT_EQ(state->has_fatal_error(), fatal);
        EXPECT_EQ(state->is_recording(), !fatal);
        if (c.log_line) {
            EXPECT_TRUE(logs.contains(c.log_line)) << c.log_line;
        }
    }
}

// With a 120 s gap, the first report is exactly 120 s old when the nine later ones arrive and
// still counts, making ten and a fatal verdict. One nanosecond more drops it, leaving nine.
TEST(RecordingState, TheWindowKeepsAnEntryExactly120SecondsOld) {
    for (auto gap : {std::chrono::nanoseconds(120s), std::chrono::nanoseconds(120s) + 1ns}) {
        ManualClock clock;
        auto state = RecordingState::create(clock.clock());
        state->start();
        state->report_error(AudioErrorKind::StreamFailed);
        clock.advance(gap);
        for (int i = 0; i < 9; ++i) state->report_error(AudioErrorKind::StreamFailed);
        EXPECT_EQ(state->has_fatal_error(), gap == 120s) << gap.count();
    }
}

// Once a fatal verdict is reached, later reports skip the callback and leave last_error at the
// fatal kind.
TEST(RecordingState, ReportsAfterAFatalErrorAreOnlyLogged) {
    testing::LogCapture logs(core::log::Level::Debug);
    auto state = RecordingState::create();
    state->start();
    int calls = 0;
    state->set_error_callback([&](AudioErrorKind, bool) { ++calls; });
    state->report_error(AudioErrorKind::PermissionDenied);
    state->report_error(AudioErrorKind::StreamFailed);
    state->report_error(AudioErrorKind::ChannelClosed);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(state->last_error(), AudioErrorKind::PermissionDenied);
    EXPECT_TRUE(logs.contains("Audio error after fatal session failure (teardown in flight): StreamFailed"));
    // A refused chunk afterwards: the sender went with the stop.
    EXPECT_EQ(state->send_audio_chunk(chunk_of(DeviceRole::Microphone, {0.5f})).error().message,
              "Audio pipeline not ready - no sender available");
    // Calling start again clears the fatal verdict, so a session can be restarted after a fatal
    // stop.
    state->start();
    EXPECT_FALSE(state->has_fatal_error()) << "a new start forgets the verdict";
}

TEST(RecordingState, PauseAccountingWithAnInjectedClock) {
    ManualClock clock;
    auto state = RecordingState::create(clock.clock());
    EXPECT_FALSE(state->seconds_since_start());
    EXPECT_FALSE(state->get_active_seconds());
    EXPECT_EQ(state->pause().error().message, "Cannot pause when not recording");
    EXPECT_EQ(state->resume().error().message, "Cannot resume when not recording");

    state->start();
    EXPECT_EQ(state->resume().error().message, "Recording is not paused");
    // Timeline: pause at 10 s, resume at 12 s, pause again at 16 s, read at 19 s. That gives 2 s
    // of finished pause, 3 s of running pause, 19 s since start and 19 minus 5, so 14 s active.
    clock.advance(10s);
    ASSERT_TRUE(state->pause());
    EXPECT_EQ(state->pause().error().message, "Recording is already paused");
    clock.advance(2s);
    ASSERT_TRUE(state->resume());
    clock.advance(4s);
    ASSERT_TRUE(state->pause());
    clock.advance(3s);
    EXPECT_DOUBLE_EQ(state->get_total_pause_seconds(), 2.0);
    EXPECT_DOUBLE_EQ(*state->get_current_pause_seconds(), 3.0);
    EXPECT_DOUBLE_EQ(*state->seconds_since_start(), 19.0);
    EXPECT_DOUBLE_EQ(*state->get_active_seconds(), 14.0);

    // A stop while paused drops the running pause from the accounting.
    state->stop();
    EXPECT_DOUBLE_EQ(state->get_total_pause_seconds(), 2.0);
    EXPECT_FALSE(state->get_current_pause_seconds());
    // 19 s since start minus only the 2 s of finished pause gives 17. The 3 s paused before the
    // stop now count as active.
    EXPECT_DOUBLE_EQ(*state->get_active_seconds(), 17.0);
}

TEST(RecordingState, ChunksAndTheirInstants) {
    ManualClock clock;
    auto state = RecordingState::create(clock.clock());
    EXPECT_EQ(state->send_audio_chunk(chunk_of(DeviceRole::System, {0.5f})).error().message,
              "Audio pipeline not ready - no sender available");
    auto channel = make_channel<AudioChunk>();
    state->set_audio_sender(channel.sender);
    state->start();
    const auto started = *state->get_last_audio_time();

    clock.advance(1s);
    // Both samples of this chunk are below whatever level the state treats as signal, while the
    // later 0.0001 sample is above it. So this chunk moves only the audio instant.
    ASSERT_TRUE(state->send_audio_chunk(chunk_of(DeviceRole::Microphone, {0.00001f, -0.00001f})));
    EXPECT_GT(*state->get_last_audio_time(), started) << "silence still counts as audio";
    EXPECT_FALSE(state->get_last_signal_time()) << "but not as signal";
    clock.advance(1s);
    ASSERT_TRUE(state->send_audio_chunk(chunk_of(DeviceRole::Microphone, {0.0f, 0.0001f})));
    const auto signal = *state->get_last_signal_time();
    clock.advance(1s);
    ASSERT_TRUE(state->send_audio_chunk(chunk_of(DeviceRole::System, {0.9f})));
    EXPECT_EQ(*state->get_last_signal_time(), signal) << "system audio moves neither instant";
    EXPECT_EQ(state->get_chunk_stats().chunks_sent, 3u);

    ASSERT_TRUE(state->pause());
    clock.advance(1s);
    ASSERT_TRUE(state->send_audio_chunk(chunk_of(DeviceRole::Microphone, {0.5f})));
    EXPECT_EQ(state->get_chunk_stats().chunks_sent, 3u) << "paused chunks are discarded";
    EXPECT_GT(*state->get_last_signal_time(), signal) << "while the microphone instants still move";
    // The paused chunk was accepted but never reached the channel, which still holds just the
    // three chunks sent before the pause.
    EXPECT_EQ(channel.receiver->size(), 3u);

    ASSERT_TRUE(state->resume());
    // Closing the receiving end makes the next send fail. The error is returned to the caller
    // rather than the chunk being dropped silently.
    channel.receiver->close();
    EXPECT_EQ(state->send_audio_chunk(chunk_of(DeviceRole::Microphone, {0.5f})).error().message,
              "Failed to send audio chunk");
}

TEST(RecordingState, DeliveredBuffersAreNumberedIntoChunks) {
    ManualClock clock;
    auto state = RecordingState::create(clock.clock());
    auto channel = make_channel<AudioChunk>();
    state->set_audio_sender(channel.sender);
    state->start();
    clock.advance(1500ms);
    const std::vector<float> samples(480, 0.25f);
    state->deliver(CapturedChunk{DeviceRole::System, samples, 7, 48000, 960});
    auto chunk = channel.receiver->try_receive();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->samples, samples);
    EXPECT_EQ(chunk->chunk_id, 7u);
    EXPECT_EQ(chunk->device_role, DeviceRole::System);
    // The timestamp is the 1.5 s that the manual clock moved since start. It is not derived from
    // the chunk's sample count.
    EXPECT_DOUBLE_EQ(chunk->timestamp, 1.5);

    // A closed pipeline is a capture error the state counts.
    int reports = 0;
    state->set_error_callback([&](AudioErrorKind, bool) { ++reports; });
    channel.receiver->close();
    // Delivery into a closed channel reports one error through the callback instead of returning
    // it.
    state->deliver(CapturedChunk{DeviceRole::Microphone, samples, 8, 48000, 960});
    EXPECT_EQ(reports, 1);
}

// The state is loaded with a start, a device, a reconnection attempt, a pause and a fatal error.
// This shows that cleanup clears timing, devices, reconnection, instants, the verdict and chunk
// counts alike.
TEST(RecordingState, CleanupEmptiesEverything) {
    auto state = RecordingState::create();
    state->start();
    state->set_microphone_device(std::make_shared<const AudioDevice>(AudioDevice{"Mic", AudioDeviceType::Input}));
    state->start_reconnection_attempt(state->get_microphone_device(), DeviceRole::Microphone);
    ASSERT_TRUE(state->pause());
    state->report_error(AudioErrorKind::PermissionDenied);
    state->cleanup();
    EXPECT_FALSE(state->seconds_since_start());
    EXPECT_FALSE(state->get_active_seconds());
    EXPECT_FALSE(state->get_current_pause_seconds());
    EXPECT_EQ(state->get_total_pause_seconds(), 0.0);
    EXPECT_FALSE(state->get_microphone_device());
    EXPECT_FALSE(state->get_reconnecting_device());
    EXPECT_FALSE(state->is_reconnecting());
    EXPECT_FALSE(state->get_last_audio_time());
    EXPECT_FALSE(state->has_fatal_error());
    EXPECT_EQ(state->get_chunk_stats().chunks_sent, 0u);
}

}  // namespace
}  // namespace velmaris::audio
