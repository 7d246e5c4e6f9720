// The audio commands of the page that this subsystem answers: the device
// list of the device picker ("get_audio_devices").
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::audio {

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::audio
