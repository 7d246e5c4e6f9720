// The dictation shortcut (toggle or push-to-talk) and, while a session runs,
// the transient Escape that cancels it, on the framework's global-shortcut
// facility. Handlers run on the facility's thread and only start tasks.
#pragma once

#include <optional>
#include <string>

#include "core/result.hpp"
#include "framework/app.hpp"
#include "records/command_args.hpp"

namespace velmaris::dictation::hotkey {

inline constexpr const char* kEscape = "Escape";

// "Shortcut cannot be empty" / "Invalid shortcut '<text>': <why>".
core::Status parse_shortcut(framework::App& app, const std::string& text);
// Removes the current shortcut first. Errors: the parse errors,
// "Shortcut '<text>' is already in use", "Couldn't register dictation shortcut '<text>': …".
core::Status register_dictation_hotkey(framework::App& app, const std::string& text, records::ActivationMode mode);
void unregister_dictation_hotkey(framework::App& app);
void register_escape(framework::App& app);
void unregister_escape(framework::App& app);
std::optional<std::string> current_hotkey();

void on_shortcut_event(framework::App& app, bool pressed);
void on_escape_event(framework::App& app, bool pressed);

// Presses closer than this to the last accepted one are ignored (250 ms).
void set_debounce(std::chrono::milliseconds debounce);
void reset_for_tests();

}  // namespace velmaris::dictation::hotkey
