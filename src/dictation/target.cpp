/*
 * Builds the session's target application from the keyboard facility's foreground window.
 */
#include "dictation/target.hpp"

namespace velmaris::dictation::target {

std::optional<session::TargetApp> detect_target_app(framework::App& app) {
    auto keyboard = app.facilities().keyboard;
    if (!keyboard) return std::nullopt;
    auto window = keyboard->foreground_window();
    // A window with a zero pid counts as naming no process.
    if (!window || window->pid == 0) return std::nullopt;
    return session::TargetApp{std::nullopt, window->process_name, window->pid};
}

}  // namespace velmaris::dictation::target
