// The page's system-audio commands as this platform answers them: the
// detector can be switched on and off but cannot see which applications
// play sound, the direct capture start is refused, and the screen-recording
// permission questions answer at once.
#pragma once

#include "framework/command_registry.hpp"

namespace velmaris::audio {

// A started detector. Nothing here reports which applications play sound,
// so it carries no data and is never called back.
class SystemAudioDetector {
public:
    static std::shared_ptr<SystemAudioDetector> start();
};

core::Status attach_system_audio_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::audio
