// The transcript and audio file commands: `save_transcript` writes a text to
// a file, `read_audio_file` hands the page the bytes of an audio file.
//
// Both reach only the recordings folder (judged on canonical paths, so `..`
// and symbolic links cannot leave it; for a save the nearest existing
// folder is checked before any folder is created) or a path the user picked
// in a native dialog (framework/picked_paths.hpp). `read_audio_file` reads
// audio files only, judged by extension, up to 64 MiB; it is synchronous in
// the command table but does its work off the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "framework/command_registry.hpp"
#include "framework/picked_paths.hpp"

namespace velmaris::shell {

inline constexpr std::uint64_t kMaxAudioFileBytes = 64ull * 1024 * 1024;

// Where the file commands may reach.
struct FileReach {
    std::filesystem::path recordings_folder;
    const framework::PickedPaths* picked = nullptr;
};

core::Status save_transcript_file(const FileReach& reach, const std::string& file_path, const std::string& content);
core::Result<std::vector<std::uint8_t>> read_audio_file_bytes(const FileReach& reach, const std::string& file_path);

core::Status attach_file_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::shell
