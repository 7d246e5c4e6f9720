// Recovering the audio of a recording that never stopped (the program was
// killed or crashed): the checkpoints left in its `.checkpoints` folder are
// joined into `audio.mp4`, so everything up to the last checkpoint survives.
#pragma once

#include <filesystem>
#include <optional>

#include "core/result.hpp"

namespace velmaris::audio {

// Joins every `audio_chunk_NNN.mp4` in number order (half-written
// checkpoints are ignored) into `<meeting_folder>/audio.mp4` and removes
// `.checkpoints`. An existing audio.mp4 is kept as the first part, so a
// recovery run twice loses nothing. Fails with "No audio checkpoints to
// recover in <folder>" when there are none.
core::Result<std::filesystem::path> recover_checkpoints(const std::filesystem::path& meeting_folder);

// The same, answering none (and touching nothing) when the folder holds no
// checkpoints: what finishing an interrupted meeting needs.
core::Result<std::optional<std::filesystem::path>> recover_checkpoints_if_any(const std::filesystem::path& meeting_folder);

}  // namespace velmaris::audio
