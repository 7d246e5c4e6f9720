// Helpers for tests that make real audio files: synthetic mixed windows, the
// duration FFmpeg's ffprobe reports, and waiting for a file to appear.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace velmaris::testing {

// `count` samples of a 440 Hz tone at `sample_rate`, starting at sample `offset`.
std::vector<float> tone(std::size_t count, std::uint32_t sample_rate, std::size_t offset = 0);

// The container duration in seconds as ffprobe reports it; none on failure.
std::optional<double> probe_duration(const std::filesystem::path& file);

bool wait_for_file(const std::filesystem::path& file,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace velmaris::testing
