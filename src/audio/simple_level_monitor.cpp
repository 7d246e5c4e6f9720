/*
 * Runs the level monitor that the page's commands start, stop and query. A running monitor is a
 * chain of delayed runtime tasks. Each tick computes one synthetic level from a sine phase, emits
 * it for every device name, and schedules the next tick 100 ms later. Two atomics are shared:
 * IS_LEVEL_MONITORING is the on/off flag, and current_generation is bumped by each start. A chain
 * continues only while the flag is set and its own generation is still current. Each MonitorTask
 * is held by a shared_ptr captured in the scheduled closure, so it lives exactly as long as its
 * chain.
 */
#include "audio/simple_level_monitor.hpp"

#include <chrono>
#include <cmath>
#include <memory>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "framework/app.hpp"

namespace velmaris::audio {

std::atomic<bool> IS_LEVEL_MONITORING{false};

namespace {

using framework::Invocation;

constexpr std::string_view kTarget = "app_lib::audio::simple_level_monitor";
constexpr auto kInterval = std::chrono::milliseconds(100);

// Each start takes a new generation; a task whose generation is no longer
// current ends, so rapid restarts never leave two tasks emitting.
std::atomic<std::uint64_t> current_generation{0};

// The phase advances by 0.1 each tick. The generation is fixed at start and compared on every
// check.
struct MonitorTask {
    framework::App* app;
    std::vector<std::string> device_names;
    std::uint64_t generation;
    float phase = 0.0F;
};

// A clock before the epoch reports 0 rather than a negative count.
std::uint64_t now_millis() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

// A stop clears the flag and a restart moves the generation; either one ends this chain.
bool still_current(const MonitorTask& task) {
    return IS_LEVEL_MONITORING.load() && current_generation.load() == task.generation;
}

void schedule(std::shared_ptr<MonitorTask> task);

// Checked after the wait as well as before it: a stopped monitor sends nothing more.
void tick(const std::shared_ptr<MonitorTask>& task) {
    if (!still_current(*task)) {
        core::log::info(kTarget, "Audio level monitoring task ended");
        return;
    }
    task->phase += 0.1F;
    // The level is |sin(phase)| × 0.8, so it lies in 0 to 0.8. For example, phase 1.5 gives sin ≈
    // 0.997, so the level is ≈ 0.80 and the peak is ≈ 0.96. Every device gets the same value.
    const float level = std::fabs(std::sin(task->phase)) * 0.8F;
    core::Json levels = core::Json::array();
    for (const auto& name : task->device_names) {
        levels.push_back(core::Json{{"device_name", name},
                                    {"device_type", "input"},
                                    {"rms_level", level},
                                    {"peak_level", level * 1.2F},
                                    {"is_active", level > 0.1F}});
    }
    // A failed emit logs and returns without scheduling again, so the chain ends there.
    if (auto sent = task->app->events().emit("audio-levels",
                                             core::Json{{"timestamp", now_millis()}, {"levels", std::move(levels)}});
        !sent) {
        core::log::error(kTarget, "Failed to emit audio levels: {}", sent.error().message);
        return;
    }
    schedule(task);
}

void schedule(std::shared_ptr<MonitorTask> task) {
    if (!still_current(*task)) {
        core::log::info(kTarget, "Audio level monitoring task ended");
        return;
    }
    // The closure owns the task pointer, and the next tick runs kInterval later.
    core::runtime().spawn_after(kInterval, [task = std::move(task)] { tick(task); });
}

// Each name is rendered as compact JSON inside brackets, for example ["Mic", "Line In"].
std::string debug_list(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += core::to_compact_text(core::Json(names[i]));
    }
    return out + "]";
}

core::Status start_audio_level_monitoring(Invocation& inv) {
    // deviceNames is read as a list of strings before anything starts; VEL_TRY takes the failure
    // path if that read fails.
    auto names = VEL_TRY(inv.arg<std::vector<std::string>>("deviceNames"));
    core::log::info("app_lib", "Starting audio level monitoring for devices: {}", debug_list(names));
    core::log::info(kTarget, "Starting simplified audio level monitoring for devices: {}", debug_list(names));
    start_level_monitor(inv.app(), std::move(names));
    return core::ok();
}

core::Status stop_audio_level_monitoring(Invocation&) {
    core::log::info("app_lib", "Stopping audio level monitoring");
    core::log::info(kTarget, "Stopping simplified audio level monitoring");
    stop_level_monitor();
    return core::ok();
}

core::Result<bool> is_audio_level_monitoring(Invocation&) { return IS_LEVEL_MONITORING.load(); }

}  // namespace

void start_level_monitor(framework::App& app, std::vector<std::string> device_names) {
    // The generation is bumped before the flag is set. An older chain therefore sees a mismatch at
    // its next check, even if a stop came between the two starts. The first tick comes one
    // interval after the start.
    const auto generation = ++current_generation;
    IS_LEVEL_MONITORING.store(true);
    schedule(std::make_shared<MonitorTask>(MonitorTask{&app, std::move(device_names), generation}));
}

// Only the flag changes. A pending tick ends at its next check instead of being cancelled.
void stop_level_monitor() { IS_LEVEL_MONITORING.store(false); }

core::Status attach_level_monitor_commands(framework::CommandRegistry& registry) {
    // The commands are attached in order, and the first failure is returned.
    VEL_TRY_STATUS(registry.attach("start_audio_level_monitoring", start_audio_level_monitoring));
    VEL_TRY_STATUS(registry.attach("stop_audio_level_monitoring", stop_audio_level_monitoring));
    VEL_TRY_STATUS(registry.attach("is_audio_level_monitoring", is_audio_level_monitoring));
    return core::ok();
}

}  // namespace velmaris::audio
