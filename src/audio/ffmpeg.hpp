// Where the FFmpeg executable is: found once per process run and kept.
//
// Looked for, in this order: `velmaris-ffmpeg` beside the running program
// (the packaged copy), `ffmpeg` on PATH (Debian's package, installed by
// scripts/install-deps), `ffmpeg` in the current folder, `ffmpeg` in the
// program's folder. Nothing is ever downloaded: when none is found the
// answer is none for the rest of the run, and every encode fails with the
// "FFmpeg not found" text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmaris::audio::ffmpeg {

inline constexpr const char* kBundledName = "velmaris-ffmpeg";
inline constexpr const char* kProgramName = "ffmpeg";

// What the search looks at; current_places() reads this process's.
struct SearchPlaces {
    std::filesystem::path executable;  // the running program; empty when unknown
    std::string path_variable;         // PATH
    std::filesystem::path working_dir; // empty when unknown
};
SearchPlaces current_places();

std::optional<std::filesystem::path> find_ffmpeg(const SearchPlaces& places);

// The process-wide answer, computed by the first caller (others wait for it).
std::optional<std::filesystem::path> ffmpeg_path();

// For tests: replaces the process-wide answer while alive.
class ScopedFfmpegPath {
public:
    explicit ScopedFfmpegPath(std::optional<std::filesystem::path> path);
    ~ScopedFfmpegPath();
    ScopedFfmpegPath(const ScopedFfmpegPath&) = delete;
    ScopedFfmpegPath& operator=(const ScopedFfmpegPath&) = delete;

private:
    std::optional<std::optional<std::filesystem::path>> previous_;
};

}  // namespace velmaris::audio::ffmpeg
