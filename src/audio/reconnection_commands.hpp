// The page's hands on device trouble during a recording: reconnect a named
// device now, ask whether the automatic recovery is reconnecting, and take
// the next pending device event.
#pragma once

#include "framework/command_registry.hpp"

namespace velmaris::audio {

core::Status attach_reconnection_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::audio
