// The recording commands of the page, attached to the command table by
// name: start (three forms), stop, pause, resume, the status queries, the
// output-device information, the speech-detection reset, the force reset
// and the repair, and the page's local-recording flag.
#pragma once

#include <filesystem>

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::audio {

core::Status attach_recording_commands(framework::CommandRegistry& registry);

// A stop's save path reaches only the recordings folder: an empty path, or
// one whose nearest existing ancestor lies inside `recordings` (canonically).
bool save_path_allowed(const std::filesystem::path& save_path, const std::filesystem::path& recordings);

}  // namespace velmaris::audio
