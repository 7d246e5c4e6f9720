/*
 * Registers three page commands for device trouble during a recording. Each one reaches the
 * running recording through the shared manager slot and holds the slot's mutex for every read.
 * With no manager, the reconnect fails with "Recording not active", while the status and event
 * queries return neutral values. The reconnect reads and checks its arguments on the calling
 * thread, then runs the blocking work on the runtime's blocking pool and waits for its result.
 */
#include "audio/reconnection_commands.hpp"

#include "audio/device_event.hpp"
#include "audio/recording_globals.hpp"
#include "audio/recording_manager.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "framework/app.hpp"

namespace velmaris::audio {
namespace {

using framework::Invocation;

constexpr std::string_view kTarget = "app_lib::audio::recording_commands";

// Only the exact texts "Microphone" and "SystemAudio" are accepted; any other text, including a
// lowercase form, fails and quotes the text back.
core::Result<DeviceRole> role_from_text(const std::string& text) {
    if (text == "Microphone") return DeviceRole::Microphone;
    if (text == "SystemAudio") return DeviceRole::System;
    return core::fail("Invalid device type: " + text);
}

core::Result<bool> attempt_device_reconnect(Invocation& inv) {
    auto name = VEL_TRY(inv.arg<std::string>("deviceName"));
    const auto role = VEL_TRY(role_from_text(VEL_TRY(inv.arg<std::string>("deviceType"))));
    {
        // An early check, so a call made with no recording fails before any job is queued; the
        // lock is released at the closing brace so the job can take it.
        auto& slot = recording_manager_slot();
        std::lock_guard lock(slot.mutex);
        if (!slot.manager) return core::fail("Recording not active");
    }
    // Device listing and stream creation block; the manager stays locked
    // throughout so pause, stop and the watchdog wait for it.
    auto job = core::runtime().submit_blocking([name = std::move(name), role]() -> core::Result<bool> {
        auto& slot = recording_manager_slot();
        std::lock_guard lock(slot.mutex);
        // Checked again because the manager may have been cleared between the early check and the
        // moment the job runs.
        if (!slot.manager) return core::fail("Recording not active");
        return slot.manager->reconnect_device(name, role);
    });
    // A placeholder: job.get() either replaces it or throws, and the catch returns, so this text
    // is never returned.
    core::Result<bool> result = core::fail("Task join error: reconnection job dropped");
    try {
        result = job.get();
    } catch (const std::exception& e) {
        return core::fail(std::string("Task join error: ") + e.what());
    }
    if (!result) {
        core::log::error(kTarget, "Manual reconnection error: {}", result.error().message);
        return core::fail(result.error().message);
    }
    // Both true (reconnected) and false (device not available) reach the caller as a successful
    // result; only an error becomes a failure.
    if (*result) core::log::info(kTarget, "✅ Manual reconnection successful");
    else core::log::warn(kTarget, "❌ Manual reconnection failed - device not available");
    return *result;
}

core::Result<core::Json> get_reconnection_status(Invocation&) {
    auto& slot = recording_manager_slot();
    std::lock_guard lock(slot.mutex);
    core::Json status{{"is_reconnecting", false}, {"disconnected_device", nullptr}};
    if (!slot.manager) return status;
    const auto& state = slot.manager->state();
    // A device is named only when the state holds a reconnecting entry whose first part is set,
    // and is_reconnecting is read separately, so it can be true while disconnected_device stays
    // null.
    if (auto device = state->get_reconnecting_device(); device && device->first) {
        status["disconnected_device"] =
            core::Json{{"name", device->first->name}, {"device_type", stream_role_name(device->second)}};
    }
    status["is_reconnecting"] = state->is_reconnecting();
    return status;
}

core::Result<core::Json> poll_audio_device_events(Invocation&) {
    auto& slot = recording_manager_slot();
    std::lock_guard lock(slot.mutex);
    // Null both when no recording runs and when no event is pending, so the page cannot tell these
    // two cases apart.
    if (!slot.manager) return core::Json(nullptr);
    auto event = slot.manager->poll_device_event();
    if (!event) return core::Json(nullptr);
    auto json = device_event_json(*event);
    core::log::info(kTarget, "📱 Device event polled: {}", core::to_compact_text(json));
    return json;
}

}  // namespace

core::Status attach_reconnection_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("attempt_device_reconnect", attempt_device_reconnect));
    VEL_TRY_STATUS(registry.attach("get_reconnection_status", get_reconnection_status));
    VEL_TRY_STATUS(registry.attach("poll_audio_device_events", poll_audio_device_events));
    return core::ok();
}

}  // namespace velmaris::audio
