// The end of the application's log file as text, for diagnostics reports.
// Only reads: the file is never created, truncated or rotated here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/paths.hpp"
#include "core/result.hpp"

namespace velmaris::system {

inline constexpr std::uint64_t kDefaultLogTailBytes = 200000;
inline constexpr std::string_view kLogFileName = "velmaris.log";

// The last `max_bytes` bytes of `bytes` (all when shorter), cut at that plain
// byte offset and decoded as UTF-8 with each maximal invalid subsequence
// replaced by U+FFFD, so a cut inside a character starts with U+FFFD.
std::string decode_tail(std::string_view bytes, std::uint64_t max_bytes);

// Errors: "Could not resolve log dir: {}", "Could not read log file {path}: {os error}".
core::Result<std::string> read_recent_logs(const core::Paths& paths, std::optional<std::uint64_t> max_bytes);

}  // namespace velmaris::system
