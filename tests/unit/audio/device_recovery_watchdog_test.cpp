/*
 * Drives DeviceRecoveryWatchdog by hand, without its thread. The fixture keeps a fake time t that
 * both RecordingState and the watchdog read. Its hooks record every recovery operation and
 * warning, and each operation's result is taken from answers. tick advances t by one period,
 * optionally refreshes the last audio and signal times, then calls on_tick. The tests cover the
 * silence warning, restarting a stalled stream, marking a missing microphone as disconnected,
 * device events, and the stop.
 */
#include <gtest/gtest.h>

#include "audio/device_recovery_watchdog.hpp"
#include "support/log_capture.hpp"

namespace velmaris::audio {
namespace {

using namespace std::chrono_literals;
using Op = DeviceRecoveryOp;

class WatchdogTest : public ::testing::Test {
protected:
    std::chrono::steady_clock::time_point t{};
    // The state's clock reads t through this, so time moves only when a test changes t.
    std::shared_ptr<RecordingState> state = RecordingState::create([this] { return t; });
    std::vector<std::string> warnings;
    std::vector<Op> ops;
    std::vector<core::Result<bool>> answers;  // consumed in order; then "acted"
    int errors = 0;
    std::unique_ptr<DeviceRecoveryWatchdog> watchdog;

    void SetUp() override {
        // Counts error reports, so a test can check that a stall is reported once however many
        // restarts follow.
        state->set_error_callback([this](AudioErrorKind, bool) { ++errors; });
        state->start();
        state->set_microphone_device(std::make_shared<AudioDevice>(AudioDevice{"Desk Mic", AudioDeviceType::Input}));
        watchdog = std::make_unique<DeviceRecoveryWatchdog>(
            "m1", state,
            WatchdogHooks{[this](const Op& op) -> core::Result<bool> {
                              ops.push_back(op);
                              if (answers.empty()) return true;
                              auto answer = answers.front();
                              answers.erase(answers.begin());
                              return answer;
                          },
                          [this](const std::string& m) { warnings.push_back(m); }},
            [this] { return t; });
    }
    // Advances to the next tick; `audio` and `signal` say what the microphone delivered meanwhile.
    bool tick(bool audio, bool signal) {
        t += kWatchdogTickPeriod;
        if (audio) state->update_last_audio_time();
        if (signal) state->update_last_signal_time();
        return watchdog->on_tick();
    }
};

constexpr auto kNoSound =
    "No sound from \"Desk Mic\" — still recording, but nothing is being captured. Check that the right microphone "
    "is selected and not muted.";

TEST_F(WatchdogTest, SilenceIsWarnedOnceAfterFortyFiveSecondsAndItsEndOnce) {
    // Ticks with audio but no signal: the stream flows but carries nothing audible.
    EXPECT_TRUE(tick(true, false));  // 15 s
    EXPECT_TRUE(tick(true, false));  // 30 s
    EXPECT_TRUE(tick(true, false));  // 45 s: not more than the limit
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(tick(true, false));  // 60 s
    EXPECT_TRUE(tick(true, false));
    EXPECT_TRUE(tick(true, false));
    // The silence warning appears once by the sixth tick and is not repeated on later silent
    // ticks.
    EXPECT_EQ(warnings, std::vector<std::string>{kNoSound});
    EXPECT_TRUE(tick(true, true));
    EXPECT_TRUE(tick(true, true));
    // Two ticks with signal bring exactly one "back" message, and silence triggers no recovery
    // operations.
    EXPECT_EQ(warnings, (std::vector<std::string>{kNoSound, "Microphone audio is back — recording continues"}));
    EXPECT_TRUE(ops.empty());
}

TEST_F(WatchdogTest, AStalledStreamIsReportedOnceAndRestartedUntilItRecovers) {
    testing::LogCapture logs;
    tick(true, true);                // audio last at 15 s
    tick(false, true);               // 30 s
    // Audio was last seen at 15 s, so at 45 s the gap is exactly 30 s; the stall needs more than
    // that.
    tick(false, true);               // 45 s: a stall of exactly 30 s is not one
    EXPECT_TRUE(ops.empty());
    answers = {core::fail("device busy"), core::fail("device busy")};
    // At 60 s the gap is 45 s: the error callback fires once and the first restart fails.
    tick(false, true);               // 60 s: reported, restart fails
    tick(false, true);               // retried without a new report
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(warnings.empty());
    tick(false, true);               // the restart works
    const Op restart{Op::Kind::Reconnect, DeviceRole::Microphone, "Desk Mic"};
    // Three restart attempts were made; only the third succeeded, and it alone brought the
    // "recovered" warning.
    EXPECT_EQ(ops, (std::vector<Op>{restart, restart, restart}));
    EXPECT_EQ(warnings, std::vector<std::string>{"Microphone stream recovered — recording continues"});
    EXPECT_EQ(errors, 1);
    std::size_t stall_lines = 0;
    for (const auto& m : logs.messages()) stall_lines += m.starts_with("🚨 Silent-stream watchdog");
    EXPECT_EQ(stall_lines, 1U);
    EXPECT_TRUE(logs.contains("✅ Silent-stream watchdog restarted the microphone stream"));
}

TEST_F(WatchdogTest, AMissingMicrophoneIsMarkedDisconnectedAndChecksWaitWhileReconnecting) {
    tick(true, true);
    // The single false answer refuses the first restart; later operations find answers empty and
    // act.
    answers = {false};
    tick(false, true);
    tick(false, true);
    tick(false, true);  // stall of 45 s: restart refused, so marked disconnected
    EXPECT_EQ(ops, (std::vector<Op>{{Op::Kind::Reconnect, DeviceRole::Microphone, "Desk Mic"},
                                    {Op::Kind::Disconnected, DeviceRole::Microphone, "Desk Mic"}}));
    state->start_reconnection_attempt(state->get_microphone_device(), DeviceRole::Microphone);
    // During a reconnection attempt ticks still return true but issue no operations and no
    // warnings.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(tick(false, false));
    EXPECT_EQ(ops.size(), 2U);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(WatchdogTest, DeviceEvents) {
    // A list change causes no operation and no warning.
    EXPECT_TRUE(watchdog->on_event(DeviceEvent::list_changed()));
    EXPECT_TRUE(watchdog->on_event(DeviceEvent::disconnected("Headset", DeviceRole::System)));
    state->start_reconnection_attempt(state->get_microphone_device(), DeviceRole::Microphone);
    // A reconnection was already under way for the microphone, so its disconnection runs an
    // operation without warning.
    EXPECT_TRUE(watchdog->on_event(DeviceEvent::disconnected("Desk Mic", DeviceRole::Microphone)));
    answers = {false};
    // The false answer makes the microphone reconnect not act, so it brings no warning. The four
    // operations are the two disconnections and the two reconnections.
    EXPECT_TRUE(watchdog->on_event(DeviceEvent::reconnected("Desk Mic", DeviceRole::Microphone)));
    EXPECT_TRUE(watchdog->on_event(DeviceEvent::reconnected("Headset", DeviceRole::System)));
    // Only the first disconnect warns: a reconnection was under way for the second.
    EXPECT_EQ(warnings, (std::vector<std::string>{"System audio disconnected — attempting reconnection",
                                                  "System audio reconnected — recording continues"}));
    EXPECT_EQ(ops.size(), 4U);

    state->stop();
    // After the state stops, events and ticks return false, which ends the watchdog's loop.
    EXPECT_FALSE(watchdog->on_event(DeviceEvent::list_changed()));
    EXPECT_FALSE(watchdog->on_tick());
}

}  // namespace
}  // namespace velmaris::audio
