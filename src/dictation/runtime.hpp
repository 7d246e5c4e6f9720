// The on/off switch of system-wide dictation: while enabled, the shortcut is
// registered and the widget is on screen; a pause is a disabled runtime
// with a recorded end, after which it comes back when the stored wish says so.
#pragma once

#include <chrono>
#include <string>

#include "framework/app.hpp"

namespace velmaris::dictation {

void enable_runtime(framework::App& app);
void disable_runtime(framework::App& app);
void pause_for(framework::App& app, std::chrono::seconds duration);
void resume(framework::App& app);
void enable_at_startup(framework::App& app);
void handle_tray_command(framework::App& app, const std::string& command);

// The subsystem's start-up: the tray listener and the start-up enable.
void init(framework::App& app);
void on_tray_command_event(framework::App& app, const std::string& payload);

}  // namespace velmaris::dictation
