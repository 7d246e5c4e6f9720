// What finishing an interrupted meeting needs of the saver: the audio
// checkpoints that a recording leaves in its meeting folder while it runs,
// joined into the meeting's audio file. The saver installs its join at start
// (install_checkpoint_join); without one no audio is joined and the rest of
// the finalisation goes on.
//
// Thread-safety: the slot may be used from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "core/result.hpp"

namespace velmaris::system {

// Joins the checkpoints found in `meeting_folder` into its audio file
// ("audio.mp4") and answers that file's path; nothing when the folder holds
// no checkpoints. Errors carry the readable reason.
using CheckpointJoin =
    std::function<core::Result<std::optional<std::filesystem::path>>(const std::filesystem::path& meeting_folder)>;

// Answers the previous join.
CheckpointJoin install_checkpoint_join(CheckpointJoin join);
CheckpointJoin checkpoint_join();

class ScopedCheckpointJoin {
public:
    explicit ScopedCheckpointJoin(CheckpointJoin join) : previous_(install_checkpoint_join(std::move(join))) {}
    ~ScopedCheckpointJoin() { install_checkpoint_join(std::move(previous_)); }
    ScopedCheckpointJoin(const ScopedCheckpointJoin&) = delete;
    ScopedCheckpointJoin& operator=(const ScopedCheckpointJoin&) = delete;

private:
    CheckpointJoin previous_;
};

}  // namespace velmaris::system
