// The console of the process, as this platform answers it: the console is a
// window of our own that follows the log file (framework/console_window.hpp).
// It is made by the first show and lives as long as the process; hiding only
// hides it. "A console exists" means that window was made, so once it exists
// toggle always hides and only show makes it visible again.
//
// Called on the main thread (the three commands are synchronous).
#pragma once

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace velmaris::system::console {

// "Console shown", or "Failed to allocate console" when no window can be made.
core::Result<std::string> show(const std::filesystem::path& log_file);
// "Console hidden", or "No console window found" before any was made.
core::Result<std::string> hide();
// Hides an existing console, else shows (and so makes) one.
core::Result<std::string> toggle(const std::filesystem::path& log_file);

// Forgets the console of this process (tests only).
void reset_for_tests();

}  // namespace velmaris::system::console
