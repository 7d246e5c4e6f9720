// The audio commands of the page that this subsystem answers: the device
// list and level meters of the device picker, the recording preferences and
// backend, and system audio.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::audio {

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::audio
