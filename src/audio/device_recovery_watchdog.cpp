/*
 * Keeps one recording capturing while its devices change. Each device event is mapped to a
 * recovery operation sent through the run_op hook. Each tick checks the shared recording state for
 * digital silence on the microphone and for stalled audio callbacks, and restarts the microphone
 * stream when callbacks stop. Both entry points answer false once the recording has stopped or hit
 * a fatal error, which ends the caller's loop. The silence_warned_ and stall_reported_ flags keep
 * each warning from repeating until its condition clears.
 */
#include "audio/device_recovery_watchdog.hpp"

#include <cmath>

#include "core/log.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::recording_commands";

// Wording for pages and logs, distinct from the role names in audio_device.
std::string_view label(DeviceRole role) { return role == DeviceRole::Microphone ? "Microphone" : "System audio"; }

long whole_seconds(std::chrono::steady_clock::duration d) {
    // Rounds to the nearest second for the logs: 44.6 s prints as 45.
    return std::lround(std::chrono::duration<double>(d).count());
}

}  // namespace

DeviceRecoveryWatchdog::DeviceRecoveryWatchdog(std::string meeting_id, std::shared_ptr<RecordingState> state,
                                               WatchdogHooks hooks, SteadyClock clock)
    : meeting_id_(std::move(meeting_id)), state_(std::move(state)), hooks_(std::move(hooks)), clock_(std::move(clock)) {
    core::log::info(kTarget, "🛰️ Device recovery + silent-stream watchdog started for meeting {}", meeting_id_);
    // Set in the body so it uses the injected clock; while no signal has ever arrived, silence is
    // measured from here.
    started_ = now();
}

std::chrono::steady_clock::time_point DeviceRecoveryWatchdog::now() const {
    // An empty clock falls back to the steady clock.
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

bool DeviceRecoveryWatchdog::on_event(const DeviceEvent& event) {
    if (state_->has_fatal_error() || !state_->is_recording()) {
        core::log::info(kTarget, "Recording no longer active — recovery task for meeting {} exiting", meeting_id_);
        return false;
    }
    const auto role = event.device_type;
    const auto& name = event.device_name;
    switch (event.type) {
        case DeviceEvent::Type::DeviceDisconnected: {
            core::log::warn(kTarget, "📱 {} '{}' disconnected during recording — starting reconnection", label(role),
                            name);
            // While a reconnection is already under way, the page is not warned again for each
            // further disconnect; the operation still runs.
            if (!state_->is_reconnecting()) hooks_.warn_page(fmt::format("{} disconnected — attempting reconnection", label(role)));
            auto done = hooks_.run_op({DeviceRecoveryOp::Kind::Disconnected, role, name});
            // A failed operation is only logged; the watchdog keeps running.
            if (!done) core::log::warn(kTarget, "Failed to run disconnect handler: {}", done.error().message);
            break;
        }
        case DeviceEvent::Type::DeviceReconnected: {
            core::log::info(kTarget, "📱 {} '{}' reappeared — attempting stream restart", label(role), name);
            auto done = hooks_.run_op({DeviceRecoveryOp::Kind::Reconnect, role, name});
            if (!done) {
                core::log::error(kTarget, "{} '{}' reconnect failed: {}", label(role), name, done.error().message);
            } else if (*done) {
                // A successful reconnect re-arms the stall report, so a later stall is reported
                // again.
                stall_reported_ = false;
                core::log::info(kTarget, "✅ {} '{}' reconnected — recording continues", label(role), name);
                hooks_.warn_page(fmt::format("{} reconnected — recording continues", label(role)));
            } else {
                core::log::warn(kTarget, "{} '{}' reconnect skipped (device unavailable or stop in flight)", label(role),
                                name);
            }
            break;
        }
        case DeviceEvent::Type::DeviceListChanged:
            // A list change alone needs no action and keeps the watchdog running.
            break;
        case DeviceEvent::Type::DefaultOutputChanged: {
            core::log::info(kTarget, "🔊 Default output changed to '{}' — recreating system audio stream",
                            event.new_device_name);
            // The operation targets the system role and carries the new output name, not
            // event.device_name.
            auto done = hooks_.run_op({DeviceRecoveryOp::Kind::DefaultOutputChanged, DeviceRole::System,
                                       event.new_device_name});
            if (!done) core::log::warn(kTarget, "Failed to handle default output change: {}", done.error().message);
            break;
        }
    }
    return true;
}

bool DeviceRecoveryWatchdog::on_tick() {
    if (state_->has_fatal_error() || !state_->is_recording()) {
        core::log::info(kTarget, "Recording no longer active — recovery task for meeting {} exiting (watchdog)",
                        meeting_id_);
        return false;
    }
    // A paused or reconnecting recording skips both checks but keeps the watchdog alive, so
    // nothing is raised in those states.
    if (state_->is_paused() || state_->is_reconnecting()) return true;
    // Silence is checked before stalls; only the stall check can end the watchdog.
    check_signal();
    return check_stall();
}

void DeviceRecoveryWatchdog::check_signal() {
    // Example: a last signal at 100 s with ticks at 120, 135 and 150 s gives 20, 35 and 50 s. Only
    // the tick at 150 s passes the 45 s limit and warns, and later silent ticks stay quiet.
    const auto since = now() - state_->get_last_signal_time().value_or(started_);
    if (since > kSilenceWarningAfter) {
        if (silence_warned_) return;
        silence_warned_ = true;
        const auto device = state_->get_microphone_device();
        const std::string name = device ? device->name : "microphone";
        core::log::warn(kTarget,
                        "🔇 No-signal watchdog: mic '{}' has delivered only digital silence for {}s — recording will "
                        "have no transcript",
                        name, whole_seconds(since));
        hooks_.warn_page(fmt::format("No sound from \"{}\" — still recording, but nothing is being captured. Check "
                                     "that the right microphone is selected and not muted.",
                                     name));
    } else if (silence_warned_) {
        silence_warned_ = false;
        core::log::info(kTarget, "🔊 No-signal watchdog: mic audio recovered — signal is back");
        hooks_.warn_page("Microphone audio is back — recording continues");
    }
}

bool DeviceRecoveryWatchdog::check_stall() {
    const auto last_audio = state_->get_last_audio_time();
    // Without any audio time yet there is nothing to measure, so no stall is assumed.
    if (!last_audio) return true;
    const auto stall = now() - *last_audio;
    if (stall <= kStallAfter) {
        // Clearing the flag here lets a later stall be reported and escalated afresh.
        stall_reported_ = false;
        return true;
    }
    const auto device = state_->get_microphone_device();
    // With no microphone device there is nothing to restart.
    if (!device) return true;
    if (!stall_reported_) {
        stall_reported_ = true;
        core::log::warn(kTarget,
                        "🚨 Silent-stream watchdog: no mic audio callbacks for {}s (device '{}') — treating as "
                        "recoverable device disconnect",
                        whole_seconds(stall), device->name);
        // The error is reported once per stall; later ticks of the same stall go straight to the
        // restart attempt.
        state_->report_error(AudioErrorKind::DeviceDisconnected);
        // If the recording is stopped or fatal after the report, the watchdog ends instead of
        // restarting.
        if (state_->has_fatal_error() || !state_->is_recording()) return false;
    }
    // Example: a last audio time of 200 s and a tick at 240 s give a 40 s stall, over the 30 s
    // limit, so the microphone is restarted by name. Each later tick tries again while the stall
    // lasts and the state is neither paused nor reconnecting.
    auto done = hooks_.run_op({DeviceRecoveryOp::Kind::Reconnect, DeviceRole::Microphone, device->name});
    if (!done) {
        core::log::warn(kTarget, "Silent-stream watchdog mic restart failed: {} — will retry in {}s",
                        done.error().message, kWatchdogTickPeriod.count());
    } else if (*done) {
        stall_reported_ = false;
        core::log::info(kTarget, "✅ Silent-stream watchdog restarted the microphone stream");
        hooks_.warn_page("Microphone stream recovered — recording continues");
    } else {
        // When the device is not available, a disconnect operation is run for it, and that
        // operation's result is ignored.
        core::log::warn(kTarget, "Silent-stream watchdog: mic '{}' not available for restart — waiting for reconnect event",
                        device->name);
        (void)hooks_.run_op({DeviceRecoveryOp::Kind::Disconnected, DeviceRole::Microphone, device->name});
    }
    // Failures and refusals keep the watchdog running.
    return true;
}

}  // namespace velmaris::audio
