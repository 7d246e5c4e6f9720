// Small helpers that several subsystems share: the folder tag of a folder or
// class name, opening a folder in the desktop's file manager, the audio
// conversion and framing of the dictation stream, the tray's elapsed-time
// text and the intent classifier's keyword test.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace velmaris::records {

// Lower-cased (full Unicode mapping), every run of characters that are not
// alphanumeric collapsed into one "-", no "-" at either end: "Team Sync #3"
// gives "team-sync-3", "Über Café" gives "über-café", "***" gives "".
std::string slugify_folder_tag(std::string_view name);

// Starts `xdg-open` with the folder as its only argument (an argument vector,
// never a shell) and returns without waiting; the child is reaped in the
// background. Refuses a path that is not an existing folder, so a folder
// command cannot be turned into opening an arbitrary file or link.
// Errors: "Failed to open folder: …".
core::Status open_in_explorer(std::string_view folder);

// Mono float samples at `source_rate` as signed 16-bit little-endian PCM at
// `target_rate`: linear interpolation holding the last sample, round(n·T/S)
// output samples, each clamped to ±1, scaled by 32767 and truncated.
std::vector<std::uint8_t> resample_to_pcm16(std::span<const float> samples, std::uint32_t source_rate,
                                            std::uint32_t target_rate);

// The samples resample_to_pcm16 gives, one value at a time, without
// allocating: for the microphone's device thread.
template <class Emit>
void for_each_pcm16_sample(std::span<const float> samples, std::uint32_t source_rate, std::uint32_t target_rate,
                           Emit&& emit) {
    const std::size_t n = samples.size();
    if (n == 0 || source_rate == 0) return;
    auto convert = [](float sample) -> std::int16_t {
        if (std::isnan(sample)) return 0;
        // Truncates toward zero.
        return static_cast<std::int16_t>(std::clamp(std::clamp(sample, -1.0f, 1.0f) * 32767.0f, -32768.0f, 32767.0f));
    };
    if (source_rate == target_rate) {
        for (const float sample : samples) emit(convert(sample));
        return;
    }
    const double ratio = static_cast<double>(target_rate) / static_cast<double>(source_rate);
    const auto m = static_cast<std::size_t>(std::round(static_cast<double>(n) * ratio));
    for (std::size_t i = 0; i < m; ++i) {
        const double position = static_cast<double>(i) / ratio;
        const auto k = static_cast<std::size_t>(position);
        const float a = samples[std::min(k, n - 1)];
        const float b = samples[std::min(k + 1, n - 1)];
        const auto fraction = static_cast<float>(position - static_cast<double>(k));
        emit(convert(a + (b - a) * fraction));
    }
}

// 100 ms of 16-bit mono audio at 16000 Hz.
inline constexpr std::size_t kPcmFrameBytes = 3200;

// Appends `incoming` to `pending` and takes every complete frame off its
// front, in order; fewer than kPcmFrameBytes stay pending.
std::vector<std::vector<std::uint8_t>> split_pcm_frames(std::vector<std::uint8_t>& pending,
                                                        std::span<const std::uint8_t> incoming);

// "2h ago", "5m ago" or "just now" for a start in whole seconds since the
// Unix epoch; a start in the future is "just now".
std::string format_elapsed(std::uint64_t start_seconds);
std::string format_elapsed(std::uint64_t start_seconds, std::int64_t now_seconds);

// True when `text` begins with one of the keywords, exactly (same case, no
// trimming); an empty list gives false.
bool starts_with_any_keyword(std::string_view text, std::span<const std::string> keywords);

// The answer language of an extraction or a retrieval answer: "en" when none is given.
std::string answer_language_or_default(const std::optional<std::string>& language);

}  // namespace velmaris::records
