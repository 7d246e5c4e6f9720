// The application in front when a dictation session starts.
#pragma once

#include <optional>

#include "dictation/session_state.hpp"
#include "framework/app.hpp"

namespace velmaris::dictation::target {

// None when there is no foreground window or it names no process.
std::optional<session::TargetApp> detect_target_app(framework::App& app);

}  // namespace velmaris::dictation::target
