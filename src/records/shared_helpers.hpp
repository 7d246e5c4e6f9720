// Small helpers that several subsystems share: the folder tag of a folder or
// class name, opening a folder in the desktop's file manager, the audio
// conversion and framing of the dictation stream, the tray's elapsed-time
// text and the intent classifier's keyword test.
#pragma once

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
