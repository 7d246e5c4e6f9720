// Looking at the X server as a user would: the top-level windows that are
// shown, their titles and sizes; and a real close request (the title bar's
// close button sends WM_DELETE_WINDOW).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"

namespace velmaris::testing {

struct ShownWindow {
    unsigned long id = 0;
    std::string title;
    int width = 0;
    int height = 0;
};

// Every mapped top-level window of the process `pid` (by _NET_WM_PID):
// tests run side by side on one X server.
std::vector<ShownWindow> shown_windows_of(int pid);
// The GTK window `label` of `app` as the X server shows it; nothing when it is not shown.
std::optional<ShownWindow> shown_window(framework::App& app, const std::string& label);

// Sends WM_DELETE_WINDOW to the GTK window `label` of `app`, as a window manager does.
void send_close_request(framework::App& app, const std::string& label);

// Moves the pointer, or presses / releases its first button, through XTest.
void move_pointer(int x, int y);
void press_button(bool down);

// Presses or releases a key through XTest, as the keyboard would.
void press_key(const std::string& keysym_name, bool down);

}  // namespace velmaris::testing
