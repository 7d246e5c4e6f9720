// What keeps a recording capturing while devices come and go: device events
// start reconnections and restart streams, and a 15-second tick watches the
// microphone for digital silence (warned once after 45 s, and again when
// sound returns) and for stalled callbacks (over 30 s: reported once, then
// the stream is restarted).
//
// The handling is driven from outside (one event or tick at a time) with an
// injected clock; the stream work goes through `run_op`, which holds the
// recording manager while it acts.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "audio/device_event.hpp"
#include "audio/recording_state.hpp"
#include "core/result.hpp"

namespace velmaris::audio {

struct DeviceRecoveryOp {
    enum class Kind { Disconnected, Reconnect, DefaultOutputChanged };
    Kind kind = Kind::Disconnected;
    DeviceRole role = DeviceRole::Microphone;
    std::string device_name;  // the new default output for DefaultOutputChanged
    friend bool operator==(const DeviceRecoveryOp&, const DeviceRecoveryOp&) = default;
};

struct WatchdogHooks {
    // True when the operation acted, false when it was refused, or the failure.
    std::function<core::Result<bool>(const DeviceRecoveryOp&)> run_op;
    // Sends a `recording-warning` with this message.
    std::function<void(const std::string&)> warn_page;
};

inline constexpr auto kWatchdogTickPeriod = std::chrono::seconds(15);
inline constexpr auto kSilenceWarningAfter = std::chrono::seconds(45);
inline constexpr auto kStallAfter = std::chrono::seconds(30);

class DeviceRecoveryWatchdog {
public:
    DeviceRecoveryWatchdog(std::string meeting_id, std::shared_ptr<RecordingState> state, WatchdogHooks hooks,
                           SteadyClock clock = {});

    // Each answers false when the watchdog is to end.
    bool on_event(const DeviceEvent& event);
    bool on_tick();

private:
    std::chrono::steady_clock::time_point now() const;
    void check_signal();
    bool check_stall();

    std::string meeting_id_;
    std::shared_ptr<RecordingState> state_;
    WatchdogHooks hooks_;
    SteadyClock clock_;
    std::chrono::steady_clock::time_point started_;
    bool silence_warned_ = false;
    bool stall_reported_ = false;
};

}  // namespace velmaris::audio
