// The page's streaming-session commands: start_cloud_streaming,
// stop_cloud_streaming and is_cloud_streaming_active.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::cloud_streaming {

core::Status attach_commands(framework::CommandRegistry& registry);

// Ends the installed session, if any (what stop_cloud_streaming does).
void stop_cloud_streaming();
// True while a session is installed; false when the slot is busy.
bool is_cloud_streaming_active();

}  // namespace velmaris::cloud_streaming
