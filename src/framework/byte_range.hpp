// The part of a file that an HTTP `Range` header asks for ("bytes=a-b",
// "bytes=a-", "bytes=-n"), shared by every backend that serves files.
//
// Only a single range is answered; a list of ranges, another unit or a
// malformed header is ignored (the whole file is sent, as HTTP allows). A
// part never exceeds `max_part` bytes: a media element asks "bytes=0-" and
// reads on with further requests, so no answer holds the whole file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmaris::framework {

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
    std::uint64_t length() const { return last - first + 1; }
};

enum class RangeKind { Whole, Part, Unsatisfiable };

struct RangeAnswer {
    RangeKind kind = RangeKind::Whole;
    ByteRange range;  // set for Part
};

inline constexpr std::uint64_t kMaxRangePartBytes = 4ull * 1024 * 1024;

// `header`: the value of the Range header, nothing when the request had none.
RangeAnswer answer_range(std::optional<std::string_view> header, std::uint64_t file_size,
                         std::uint64_t max_part = kMaxRangePartBytes);

// "bytes 0-99/1000" for a part, "bytes */1000" for an unsatisfiable range.
std::string content_range(const RangeAnswer& answer, std::uint64_t file_size);

}  // namespace velmaris::framework
