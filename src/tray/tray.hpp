// The tray icon `main-tray` and its menu: recording control, the main
// window, dictation and quit. The menu is rebuilt whole from the real state
// on every refresh; while one of the tray's own commands runs, an
// intermediate menu ("⏸ Pausing...") stands in until the command's refresh.
//
// Log lines use the target "app_lib::tray". The menu handler runs on the main
// thread and hands every recording operation to a runtime task; refreshes run
// on the runtime and are not serialised: the last one to put its menu up wins.
#pragma once

#include <string>

#include "core/result.hpp"
#include "framework/app.hpp"
#include "tray/tray_menu.hpp"

namespace velmaris::tray {

inline constexpr const char* kTrayId = "main-tray";
inline constexpr const char* kTooltip = "Velmaris";

// Builds the Stopped menu, creates the icon with it and schedules the first
// refresh. Answers the framework's error unchanged when the icon fails.
core::Status create_tray(framework::App& app);

// The menu for `state` and the current dictation values. Never fails with a
// plain-data menu; the result keeps the framework's contract.
core::Result<framework::Menu> build_menu(framework::App& app, TrayRecordingState state);
// What build_menu() reads, taken now.
MenuSnapshot current_snapshot(TrayRecordingState state);

// Rebuilds the menu from the real recording state, at once.
void update_tray_menu_async(framework::App& app);
// Runs update_tray_menu_async() 100 ms from now on the runtime; returns at once.
void schedule_tray_refresh(framework::App& app);
// Puts the menu of `state` on the tray at once, on the calling thread.
void set_intermediate_state(framework::App& app, TrayRecordingState state);
// Sends `dictation-state` with the current snapshot, then schedules a refresh.
void sync_dictation_state(framework::App& app);

// Un-minimises, shows and focuses the window `main`.
void show_main_window(framework::App& app);
void on_menu_event(framework::App& app, const std::string& item_id);
// Sends `dictation-tray-command` ("toggle", "resume", "pause_1h").
void emit_dictation_tray_command(framework::App& app, const std::string& command);

// The tray's tasks, run on the runtime by the menu handler.
void toggle_recording_from_tray(framework::App& app);
void pause_recording_from_tray(framework::App& app);
void resume_recording_from_tray(framework::App& app);
void stop_recording_from_tray(framework::App& app);

}  // namespace velmaris::tray
