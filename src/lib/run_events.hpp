// What the shell does while the application runs: the run events of the
// event loop, a second start of the program, and finished summaries.
// Log lines use the target "app_lib".
#pragma once

#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/event_bus.hpp"
#include "framework/run_loop.hpp"

namespace velmaris::shell {

inline constexpr const char* kExtractionReadyEvent = "action-items-extraction-ready";

// Ready starts the tasks of a running application; an exit request without
// a code (the last window went away) is refused, so the program stays in the
// tray; an exit with a code goes ahead.
void on_run_event(framework::App& app, framework::RunEvent& event);

// On the main thread of the running instance: un-minimises and focuses the
// window `main`, and shows it only when no tray icon could bring it back.
// The arguments and folder are not used here (links in them were raised
// as `deep-link://new-url` already).
void on_second_instance(framework::App& app, const std::vector<std::string>& args, const std::string& cwd);

// Starts the action-item extraction of the meeting named by `meeting_id`.
void on_action_items_extraction_ready(framework::App& app, const framework::Event& event);

}  // namespace velmaris::shell
