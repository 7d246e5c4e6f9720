// The console window of the GTK backend: a read-only, monospaced text view
// that follows the log file (the last 64 KiB at first, then whatever is
// appended, polled twice a second; a rotated or shortened file is followed
// from its start). Closing it only hides it.
#pragma once

#include <filesystem>
#include <memory>

#include "framework/console_window.hpp"

namespace velmaris::framework::gtk {

// The maker install_console_window_maker takes; nullptr without a display.
std::unique_ptr<ConsoleWindow> make_console_window(const std::filesystem::path& log_file);

}  // namespace velmaris::framework::gtk
