// Encoding raw 32-bit float PCM into an MP4 file with AAC audio, by feeding
// the samples to FFmpeg's standard input (FFmpeg found by audio/ffmpeg).
//
// Error texts: "No audio data provided for encoding", "FFmpeg not found.
// Please install FFmpeg to save recordings.", "Failed to spawn FFmpeg
// process: …", "Failed to open FFmpeg stdin", "Failed to write audio to
// FFmpeg: …", "Failed waiting for FFmpeg: …", "FFmpeg process failed with
// status: …". FFmpeg's own output reaches only the log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace velmaris::audio {

// The exact FFmpeg arguments (after the program) for one encode.
std::vector<std::string> encode_arguments(std::uint32_t sample_rate, std::uint16_t channels,
                                          const std::filesystem::path& output);

// `data`: consecutive little-endian 32-bit floats, interleaved for more than
// one channel. Blocks until FFmpeg has ended. FFmpeg is not told to
// overwrite: `output` must not exist.
core::Status encode_pcm_with_ffmpeg(std::string_view data, std::uint32_t sample_rate, std::uint16_t channels,
                                    const std::filesystem::path& output);

// The samples as the bytes encode_pcm_with_ffmpeg takes (no copy on this
// little-endian platform).
std::string_view pcm_bytes(std::span<const float> samples);

// "Failed to start /usr/bin/ffmpeg: No such file" → "No such file": the
// system's cause of a process error, for texts that name FFmpeg themselves.
std::string system_cause(const core::Error& error);

}  // namespace velmaris::audio
