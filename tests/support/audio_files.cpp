/*
 * Builds test audio and inspects audio files. tone computes samples of a 0.3-amplitude 440 Hz
 * sine; probe_duration runs ffprobe as a child process with stdout piped and parses the single
 * number it prints; wait_for_file polls the filesystem until a path exists or a deadline passes.
 */
#include "support/audio_files.hpp"

#include <cmath>
#include <numbers>
#include <string>
#include <thread>

#include "core/process.hpp"

namespace velmaris::testing {

std::vector<float> tone(std::size_t count, std::uint32_t sample_rate, std::size_t offset) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i + offset) /
                                                        sample_rate));
    return samples;
}

std::optional<double> probe_duration(const std::filesystem::path& file) {
    core::SpawnOptions options;
    options.stdin_mode = core::Stdio::Null;
    options.stdout_mode = core::Stdio::Pipe;
    options.stderr_mode = core::Stdio::Pipe;
    // These options make ffprobe print only the bare duration value, with no section wrappers or
    // key name.
    auto child = core::Child::start({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                     "default=noprint_wrappers=1:nokey=1", file.string()},
                                    options);
    if (!child) return std::nullopt;
    auto out = child->read_stdout(std::chrono::seconds(30));
    auto status = child->wait(std::chrono::seconds(30));
    // A failed start, a failed read, a timeout or a nonzero exit all give none; stod below also
    // rejects text that is not a number.
    if (!out || !status || !status->success()) return std::nullopt;
    try {
        return std::stod(*out);
    } catch (...) {
        return std::nullopt;
    }
}

bool wait_for_file(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::error_code ec;
    // The error_code overload reports an unreadable path as missing instead of throwing; the path
    // is checked every 20 ms until the deadline.
    while (!std::filesystem::exists(file, ec)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace velmaris::testing
