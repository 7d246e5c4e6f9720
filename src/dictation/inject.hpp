// Delivers a dictated text to the window in front as if typed: the text goes
// on the clipboard, the paste chord is pressed (Ctrl+Shift+V in terminals,
// Ctrl+V elsewhere) with held modifiers let go around it, and the user's
// previous clipboard text comes back shortly after unless the clipboard has
// changed meanwhile.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "dictation/session_state.hpp"
#include "framework/app.hpp"

namespace velmaris::dictation::inject {

// Blocks for at least the paste delay: call it on the blocking pool.
// Errors: "clipboard write failed: …", "SendInput failed".
core::Status spawn_injection_thread(framework::App& app, const session::TargetApp& target, const std::string& text);
// One space appended unless empty or already ending in white space.
std::string with_trailing_space(std::string_view text);
// Presses the paste chord for the window in front.
core::Status inject_text(framework::App& app);
bool is_terminal(std::string_view class_name, const std::optional<std::string>& process_name);

// 80 ms before the paste, 450 ms before the restore (tests shorten them).
void set_delays(std::chrono::milliseconds before_paste, std::chrono::milliseconds before_restore);
// Waits for restore threads still running (tests).
void wait_for_restores();

}  // namespace velmaris::dictation::inject
