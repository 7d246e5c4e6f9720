// A window of the process in which its log can be followed: this system's
// stand-in for a console of the process. A backend that can make one
// installs a maker at start (the GTK backend: a text view that follows
// `velmaris.log`); without a maker no console can be made.
//
// Thread-safety: the maker slot may be used from any thread; a window's
// show/hide are called on the main thread (synchronous commands run there).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace velmaris::framework {

class ConsoleWindow {
public:
    virtual ~ConsoleWindow() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
};

// Makes the window for the log file `log_file`; nullptr when it cannot be made.
using ConsoleWindowMaker = std::function<std::unique_ptr<ConsoleWindow>(const std::filesystem::path& log_file)>;

// Answers the previous maker.
ConsoleWindowMaker install_console_window_maker(ConsoleWindowMaker maker);
ConsoleWindowMaker console_window_maker();

}  // namespace velmaris::framework
