// The phase machine, the state snapshot and the microphone's framing.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <utility>

#include "dictation_fixture.hpp"
#include "records/shared_helpers.hpp"
#include "support/allocation_counter.hpp"
#include "support/log_capture.hpp"
#include "tray/tray.hpp"

namespace velmaris::testing {
namespace {
using namespace std::chrono_literals;
using dictation::session::DictationTransition;
using records::DictationPhase;

// Checks `next_phase` for every pair of phase and transition, with an empty optional meaning the
// transition is refused. For example, Listening with Stop gives Correcting, but Idle with Stop
// gives nothing. Fail leads to Error from every phase, Error included. Reset is accepted only from
// Done and Error, and Start only from Idle, Done and Error.
TEST(DictationPhases, TransitionTable) {
    using P = DictationPhase;
    using T = DictationTransition;
    // The empty cell of the table: the transition is refused and the phase stays as it was.
    const std::optional<P> no;
    // Rows: idle, listening, correcting, done, error; columns: start, stop, cancel, complete, fail, reset.
    const std::vector<std::pair<P, std::vector<std::optional<P>>>> table{
        {P::Idle, {P::Listening, no, no, no, P::Error, no}},
        {P::Listening, {no, P::Correcting, P::Idle, P::Done, P::Error, no}},
        {P::Correcting, {no, no, P::Idle, P::Done, P::Error, no}},
        {P::Done, {P::Listening, no, P::Idle, no, P::Error, P::Idle}},
        {P::Error, {P::Listening, no, P::Idle, no, P::Error, P::Idle}},
    };
    // The order here must match the order of the values in every row, because cell `row[i]` is
    // checked against `columns[i]`. On a mismatch, the message gives the phase as an integer and
    // the column index.
    const std::vector<T> columns{T::Start, T::Stop, T::Cancel, T::Complete, T::Fail, T::Reset};
    for (const auto& [from, row] : table)
        for (std::size_t i = 0; i < columns.size(); ++i)
            EXPECT_EQ(dictation::session::next_phase(from, columns[i]), row[i])
                << static_cast<int>(from) << " / " << i;
}

class DictationStateEvents : public DictationTest {};

// Each published snapshot holds `state` and `enabled`, plus only the keys that belong to that
// phase: `error_kind` for error and `raw_fallback` for done. The key from an earlier phase
// disappears once the phase changes.
TEST_F(DictationStateEvents, SnapshotCarriesOnlyTheKeysOfItsPhase) {
    using dictation::session::set_state;
    enable();
    // The error is raised directly, without a transition. It becomes the first "error" in the
    // published phases.
    dictation::session::emit_error(h.app(), records::DictationErrorKind::Offline, std::nullopt);
    EXPECT_EQ(h.invoke("dictation_get_state").value,
              core::Json::parse(R"({"state":"error","error_kind":"offline","enabled":true})"));
    // Error with Fail maps to Error in the table, so the call succeeds and a second "error" is
    // published.
    ASSERT_TRUE(set_state(h.app(), DictationTransition::Fail));  // error → error is published again
    ASSERT_TRUE(set_state(h.app(), DictationTransition::Start));
    EXPECT_EQ(h.invoke("dictation_get_state").value, core::Json::parse(R"({"state":"listening","enabled":true})"));
    // The flag must be set before Complete, because the done snapshot reads it when the phase is
    // entered.
    dictation::session::last_raw_fallback() = true;
    ASSERT_TRUE(set_state(h.app(), DictationTransition::Complete));
    EXPECT_EQ(h.invoke("dictation_get_state").value,
              core::Json::parse(R"({"state":"done","raw_fallback":true,"enabled":true})"));
    // The table has no Stop from Done, so `set_state` returns false and publishes nothing. That
    // leaves exactly four published phases.
    EXPECT_FALSE(set_state(h.app(), DictationTransition::Stop));
    EXPECT_EQ(phases(), (std::vector<std::string>{"error", "error", "listening", "done"}));
    // The tray's menu is built from the same state.
    const auto tray_view = tray::current_snapshot(tray::TrayRecordingState::Stopped).dictation;
    EXPECT_EQ(tray_view.state.state, DictationPhase::Done);
    EXPECT_TRUE(tray_view.enabled);
}

// Three texts are remembered but only two are listed, newest first, so "one" has been pushed out.
TEST_F(DictationStateEvents, RecentListKeepsTheNewestTwo) {
    for (const char* text : {"one", "two", "three"}) dictation::session::remember_dictation(text, "gedit");
    const auto recent = shell::seams()->recent_dictations();
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].text, "three");
    EXPECT_EQ(recent[1].text, "two");
    // Only a fixed lower bound is checked on the timestamp, not an exact value.
    EXPECT_GT(recent[0].timestamp, 1700000000);
}

// Collects every frame the mic stream hands to the sink, so a test can compare their byte sizes.
class DictationMic : public DictationTest {
protected:
    core::Channel<std::vector<std::uint8_t>> frames;
    // The sink captures `this`, so it must not be used after the fixture is gone. It returns the
    // result of `send` to the stream.
    dictation::session::FrameSink sink() {
        return [this](std::vector<std::uint8_t> frame) { return frames.send(std::move(frame)); };
    }
    // Drains only the frames already sent, without waiting, so it is used after `stop_mic_stream`
    // or to check that nothing more was produced.
    std::vector<std::size_t> sizes() {
        std::vector<std::size_t> out;
        while (auto f = frames.try_receive()) out.push_back(f->size());
        return out;
    }
    // The sizes of the next `count` frames, which the capture thread passes on soon.
    std::vector<std::size_t> next_sizes(std::size_t count) {
        std::vector<std::size_t> out;
        // Waits up to two seconds for each frame and stops at the first timeout. A missing frame
        // then gives a shorter list and a failed comparison instead of a hang.
        while (out.size() < count) {
            auto f = frames.receive_for(2s);
            if (!f) break;
            out.push_back(f->size());
        }
        return out;
    }
};

// Each `speak` unit is 960 stereo frames at 48 kHz, or 20 ms. It becomes 320 mono samples at two
// bytes each, so a full frame of 3200 bytes is 1600 samples, or 100 ms.
TEST_F(DictationMic, StereoFloatAt48kBecomesWholeFramesAndAShortLastOne) {
    ASSERT_TRUE(dictation::session::start_mic_stream(std::nullopt, sink()));
    speak(5);  // 5 × 960 stereo frames → 5 × 320 samples → exactly one 3200-byte frame
    // The capture thread sends the frame asynchronously, hence the wait.
    EXPECT_EQ(next_sizes(1), (std::vector<std::size_t>{3200}));
    // Nothing else has been sent: a partial buffer is not passed on while capture runs.
    EXPECT_TRUE(sizes().empty());
    // Three units are 960 samples, or 60 ms. That is at least 50 ms, so the stop flushes them as
    // one short frame.
    speak(3);  // 1920 bytes pending: 50 ms or more goes out as a last frame at the stop
    dictation::session::stop_mic_stream();
    EXPECT_EQ(sizes(), (std::vector<std::size_t>{1920}));
}

TEST_F(DictationMic, FewerThanFiftyMillisecondsAreDroppedAtTheStop) {
    ASSERT_TRUE(dictation::session::start_mic_stream(std::nullopt, sink()));
    // Two units are 640 samples, or 40 ms. That is below the 50 ms floor, so the stop discards
    // them.
    speak(2);  // 1280 bytes
    dictation::session::stop_mic_stream();
    EXPECT_TRUE(sizes().empty());
}

// The test thread plays the device by pushing blocks into the fake stream. AllocationCounter
// counts heap allocations on this thread during the pushes. The first frame stalls the listener,
// so later frames must queue in a ring of 64 or be dropped, without blocking `deliver`.
TEST_F(DictationMic, TheDeviceCallbackNeitherAllocatesNorWaitsForTheListener) {
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    bool first = true;
    // `std::exchange` returns the old value, so only the first frame stalls.
    ASSERT_TRUE(dictation::session::start_mic_stream(std::nullopt, [&](std::vector<std::uint8_t> frame) {
        if (std::exchange(first, false)) {
            entered.set_value();
            released.wait();  // a listener that stalls
        }
        return frames.send(std::move(frame));
    }));
    // The fake device stream of this start, used to push audio blocks directly.
    auto stream = backend->last_stream();
    ASSERT_TRUE(stream);
    // 1920 interleaved stereo floats are 960 stereo frames, or 20 ms at 48 kHz. Five of them give
    // 1600 mono samples, or one 3200-byte frame.
    const std::vector<float> block(1920, 0.25f);  // 20 ms: five blocks fill one frame
    LogCapture log;
    std::size_t allocations = 0;
    {
        AllocationCounter counter;  // this thread stands in for the device's
        for (int i = 0; i < 5; ++i) stream->deliver(block);
        allocations += counter.count();
    }
    // Waiting here makes sure the first frame has left the ring before the next 70 arrive.
    // Otherwise the count of frames kept would differ.
    ASSERT_EQ(entered.get_future().wait_for(2s), std::future_status::ready);
    {
        // 70 frames while the listener stalls: the ring keeps 64, the rest is dropped.
        AllocationCounter counter;
        // 350 blocks make 70 frames. The ring keeps 64 and drops 6, which the log line below
        // reports.
        for (int i = 0; i < 5 * 70; ++i) stream->deliver(block);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    // The listener is released before the stop, so it can take the 64 queued frames.
    release.set_value();
    dictation::session::stop_mic_stream();
    const auto passed = sizes();
    // The 65 frames are the stalled first frame plus the 64 held in the ring. Every block count is
    // a multiple of five, so no short last frame appears.
    EXPECT_EQ(passed.size(), 65u);
    EXPECT_TRUE(std::all_of(passed.begin(), passed.end(), [](std::size_t size) { return size == 3200; }));
    EXPECT_TRUE(log.contains("[dictation] 6 mic frames dropped"));
}

// A device is chosen by its display name. An unknown name falls back to the default capture
// device, "mic". Each start error produces its own message.
TEST_F(DictationMic, DeviceChoiceAndStartErrors) {
    backend->add(audio::FakeBackend::endpoint("usb", "USB Mic", audio::DataFlow::Capture));
    ASSERT_TRUE(dictation::session::start_mic_stream("USB Mic", sink()));
    EXPECT_EQ(backend->last_stream()->endpoint().id, "usb");
    // The fallback counts as success, so no error reaches the caller.
    ASSERT_TRUE(dictation::session::start_mic_stream("Gone Mic", sink()));  // falls back to the default
    EXPECT_EQ(backend->last_stream()->endpoint().id, "mic");
    dictation::session::stop_mic_stream();

    auto i32 = audio::FakeBackend::endpoint("i32", "Pro Interface", audio::DataFlow::Capture);
    // Only the sample format of the default configuration is changed, which is enough to make the
    // start fail.
    i32.default_config->format = audio::SampleFormat::I32;
    backend->add(i32);
    auto answer = dictation::session::start_mic_stream("Pro Interface", sink());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "unsupported mic sample format: I32");

    // The build of the default device "mic" now fails, so a start with no name reports the
    // backend's message.
    backend->fail_build("mic", "no such device");
    answer = dictation::session::start_mic_stream(std::nullopt, sink());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "failed to open mic stream: no such device");

    // With no default capture device, the start fails before any stream is built.
    backend->set_default(audio::DataFlow::Capture, std::nullopt);
    answer = dictation::session::start_mic_stream(std::nullopt, sink());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "no microphone input device available");
}

// `block_to_mono` averages each group of `channels` samples and returns the number of mono samples
// written. The five I16 samples make two full stereo pairs, and the trailing 999 is ignored. The
// pairs give (32767 - 32767) / 2 = 0 and (16384 + 16384) / 2 = 16384, which is divided by 32767.
TEST(DictationMicBlocks, DownMixDropsAnIncompleteGroupAndScalesIntegers) {
    const std::int16_t stereo[5] = {32767, -32767, 16384, 16384, 999};
    std::vector<float> out(4);
    const auto n = dictation::session::block_to_mono({stereo, 5, audio::SampleFormat::I16}, 2, out);
    ASSERT_EQ(n, 2u);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 16384.0f / 32767.0f);
    const std::uint16_t unsigned_mono[2] = {0, 32768};
    // U16 samples are centred on 32768: 0 becomes -1.0 and 32768 becomes 0.0. The same output
    // buffer is reused, and its first two slots are overwritten.
    EXPECT_EQ(dictation::session::block_to_mono({unsigned_mono, 2, audio::SampleFormat::U16}, 1, out), 2u);
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
}

}  // namespace
}  // namespace velmaris::testing
