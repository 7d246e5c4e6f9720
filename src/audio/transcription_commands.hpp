// The transcription route and status commands of the audio subsystem.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::audio {

core::Status attach_transcription_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::audio
