// The text forms of UTC time stamps.
//
// Reading accepts, in this order (the whole text must match):
//   1. RFC 3339: YYYY-MM-DD, "T", "t" or a blank, HH:MM:SS, an optional
//      fraction (a dot and digits), then "Z", "z" or ±HH:MM;
//   2. twelve further shapes, each with a blank or a "T" between date and
//      time: HH:MM or HH:MM:SS[.fraction], followed by nothing (UTC), "Z",
//      or ±HH:MM. Without an offset the time is UTC, never local time.
// Fractions keep at most nine digits (further digits are dropped).
//
// Writing gives RFC 3339 with the shortest of 0, 3, 6 or 9 fraction digits
// that holds the value exactly, and the given zone suffix.
//
// The supported range is 0000-01-01T00:00:00 to 9999-12-31T23:59:59.999999999.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmaris::database::datetime_text {

inline constexpr std::int64_t kMinUnixSeconds = -62167219200;  // 0000-01-01T00:00:00Z
inline constexpr std::int64_t kMaxUnixSeconds = 253402300799;  // 9999-12-31T23:59:59Z

struct UnixTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;  // below 1,000,000,000
};

std::optional<UnixTime> parse(std::string_view text);

// `zone_suffix` is "+00:00" or "Z". `time` must lie in the supported range.
std::string format(UnixTime time, std::string_view zone_suffix);

}  // namespace velmaris::database::datetime_text
