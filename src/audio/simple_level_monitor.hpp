// The level meters beside the page's device pickers: a synthetic, smoothly
// varying level per requested device name, sent as "audio-levels" every
// 100 ms while monitoring is on. No device is opened.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "framework/command_registry.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::audio {

// Whether the level monitor runs; never persisted.
extern std::atomic<bool> IS_LEVEL_MONITORING;

// Starts a new monitor for these names (duplicates kept, in order); a monitor
// left from an earlier start ends before its next reading, so only one emits.
void start_level_monitor(framework::App& app, std::vector<std::string> device_names);
void stop_level_monitor();

core::Status attach_level_monitor_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::audio
