// The running side of device recovery: the watchdog's own thread for one
// recording (device events and the 15-second tick), the recovery operation
// that changes the capture under the recording manager's lock, and the
// command through which a caller reports a new default output.
//
// The thread ends when its recording is over (an event or tick finds it
// stopped or failed) or when the device-event channel closes (the recording
// manager is gone); closing the channel on the way out tells the device
// monitor nobody listens any more. Nothing cancels it from outside: a stop
// in progress, or a manager that owns another meeting, makes every recovery
// operation answer "not acted".
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "audio/device_recovery_watchdog.hpp"
#include "audio/recording_manager.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::audio {

// On the calling (blocking-pool) thread: refused (false) while the meeting is
// being stopped, without a manager, or when the manager records another
// meeting; otherwise the manager acts while its slot stays locked.
core::Result<bool> run_device_recovery_op(const std::string& meeting_id, const DeviceRecoveryOp& op);
// The same on the runtime's blocking pool, waited for; a job that throws or
// is dropped gives "device recovery task join error: …".
core::Result<bool> run_recovery_op_blocking(const std::string& meeting_id, const DeviceRecoveryOp& op);

struct WatchdogTaskOptions {
    std::chrono::milliseconds tick_period = kWatchdogTickPeriod;
    SteadyClock clock;  // the watchdog's silence and stall clock; none: the steady clock
};

// Starts the watchdog of one recording on a thread of its own (detached).
void spawn_device_recovery_watchdog(framework::App& app, std::string meeting_id, DeviceEventReceiver events,
                                    std::shared_ptr<RecordingState> state, WatchdogTaskOptions options = {});
// For tests: true once no watchdog thread is left; false when the time-out passed first.
bool wait_for_device_recovery_watchdogs(std::chrono::milliseconds timeout);

// `handle_default_output_changed`.
core::Status attach_device_recovery_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::audio
