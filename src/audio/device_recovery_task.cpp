/*
 * Runs device recovery for one recording. spawn_device_recovery_watchdog starts a detached thread
 * that feeds device events and periodic ticks into a DeviceRecoveryWatchdog. Each recovery the
 * watchdog asks for runs on the runtime's blocking pool through run_device_recovery_op. That
 * function locks the recording-manager slot and checks that the manager still owns this meeting
 * before acting. A registered command lets a caller report a new default output, handled under the
 * same slot lock.
 */
#include "audio/device_recovery_task.hpp"


#include "audio/recording_events.hpp"
#include "audio/recording_flags.hpp"
#include "audio/recording_globals.hpp"
#include "core/detached_threads.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "framework/app.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::recording_commands";

// A function-local static, so every spawned thread is tracked by the one set that
// wait_for_device_recovery_watchdogs waits on.
core::DetachedThreads& running_watchdogs() {
    static core::DetachedThreads running;
    return running;
}

// Waits for a blocking-pool job; its exception (or a job dropped at shutdown)
// becomes an error with `prefix`.
template <class F>
core::Result<bool> on_blocking_pool(F job, std::string_view prefix) {
    auto future = core::runtime().submit_blocking(std::move(job));
    try {
        // get() rethrows whatever the job threw; a failed Result returned by the job passes
        // through unchanged.
        return future.get();
    } catch (const std::exception& e) {
        return core::fail(std::string(prefix) + e.what());
    }
}

void run_watchdog(framework::App& app, const std::string& meeting_id, const DeviceEventReceiver& events,
                  std::shared_ptr<RecordingState> state, const WatchdogTaskOptions& options) {
    // Both hooks hold meeting_id and app by reference; meeting_id lives in this frame, and app
    // must outlive the thread.
    DeviceRecoveryWatchdog watchdog(
        meeting_id, std::move(state),
        WatchdogHooks{[&meeting_id](const DeviceRecoveryOp& op) { return run_recovery_op_blocking(meeting_id, op); },
                      [&app, &meeting_id](const std::string& message) {
                          emit_recording_warning(app, meeting_id, message);
                      }},
        options.clock);
    using std::chrono::steady_clock;
    // The first tick fires at once and only starts the clock (the watchdog's
    // construction); the first check is one period later.
    auto next_tick = steady_clock::now() + options.tick_period;
    while (true) {
        const auto now = steady_clock::now();
        if (now >= next_tick) {
            // Example with a 15 s period: a tick due at 30 s that returns at 47 s makes the next
            // tick due at 60 s, not 45 s.
            const bool go_on = watchdog.on_tick();
            // Ticks that fell due while this one ran are skipped, not made up.
            while (next_tick <= steady_clock::now()) next_tick += options.tick_period;
            if (!go_on) return;
            continue;
        }
        // Rounding the wait up keeps it from coming out as zero milliseconds, over and over, in
        // the last moment before a tick.
        auto event = events->receive_for(std::chrono::ceil<std::chrono::milliseconds>(next_tick - now));
        if (event) {
            if (!watchdog.on_event(*event)) return;
        } else if (events->is_closed()) {
            core::log::info(kTarget, "Device event channel closed — recovery task for meeting {} exiting", meeting_id);
            return;
        }
    }
}

}  // namespace

core::Result<bool> run_device_recovery_op(const std::string& meeting_id, const DeviceRecoveryOp& op) {
    // Checked before the slot lock is taken, so a stop in progress is never waited on.
    if (is_meeting_stopping(meeting_id)) {
        core::log::info(kTarget, "Skipping device recovery op — stop in progress for meeting {}", meeting_id);
        return false;
    }
    auto& slot = recording_manager_slot();
    std::lock_guard lock(slot.mutex);
    // No manager is answered as "not acted", not as an error.
    if (!slot.manager) return false;
    auto& manager = *slot.manager;
    if (manager.meeting_id() != meeting_id) {
        core::log::info(kTarget, "Skipping device recovery op — manager owns a different meeting (op for {})",
                        meeting_id);
        return false;
    }
    switch (op.kind) {
        case DeviceRecoveryOp::Kind::Disconnected:
            manager.handle_device_disconnected(op.role, op.device_name);
            return true;
        case DeviceRecoveryOp::Kind::Reconnect: {
            const bool acted = VEL_TRY(manager.reconnect_device(op.device_name, op.role));
            // The reconnection attempt is ended only when the stream was actually recreated; a
            // refusal leaves it in place for a later event or tick.
            if (acted) manager.state()->stop_reconnection_attempt();
            return acted;
        }
        case DeviceRecoveryOp::Kind::DefaultOutputChanged:
            VEL_TRY_STATUS(manager.handle_default_output_change(op.device_name));
            return true;
    }
    return false;
}

core::Result<bool> run_recovery_op_blocking(const std::string& meeting_id, const DeviceRecoveryOp& op) {
    // The job holds its own copies of meeting_id and op.
    return on_blocking_pool([meeting_id, op] { return run_device_recovery_op(meeting_id, op); },
                            "device recovery task join error: ");
}

void spawn_device_recovery_watchdog(framework::App& app, std::string meeting_id, DeviceEventReceiver events,
                                    std::shared_ptr<RecordingState> state, WatchdogTaskOptions options) {
    // App is taken by reference and everything else is moved into the detached thread.
    running_watchdogs().spawn([&app, meeting_id = std::move(meeting_id), events = std::move(events),
                               state = std::move(state), options = std::move(options)]() mutable {
        try {
            run_watchdog(app, meeting_id, events, std::move(state), options);
        } catch (const std::exception& e) {
            core::log::error(kTarget, "Device recovery task for meeting {} failed: {}", meeting_id, e.what());
        }
        core::log::info(kTarget, "🛰️ Device recovery task for meeting {} exited", meeting_id);
        // Reached after a normal end and after a caught std::exception, so the channel is closed
        // on both paths.
        events->close();
    });
}

bool wait_for_device_recovery_watchdogs(std::chrono::milliseconds timeout) {
    return running_watchdogs().wait_idle(timeout);
}

namespace {

core::Status handle_default_output_changed(framework::Invocation& inv) {
    auto name = VEL_TRY(inv.arg<std::string>("newDeviceName"));
    core::log::info(kTarget, "🔊 Handling default output change to: '{}'", name);
    // Recreating the stream blocks; the manager stays locked throughout.
    auto done = on_blocking_pool(
        [name = std::move(name)]() -> core::Result<bool> {
            auto& slot = recording_manager_slot();
            std::lock_guard lock(slot.mutex);
            // There is no meeting check and no stop check here: whatever manager holds the slot
            // acts, and with no manager the command still succeeds.
            if (slot.manager) VEL_TRY_STATUS(slot.manager->handle_default_output_change(name));
            return true;
        },
        "Task join error: ");
    // Only the failure's message is carried into the returned status.
    if (!done) return core::fail(done.error().message);
    return core::ok();
}

}  // namespace

core::Status attach_device_recovery_commands(framework::CommandRegistry& registry) {
    return registry.attach("handle_default_output_changed", handle_default_output_changed);
}

}  // namespace velmaris::audio
