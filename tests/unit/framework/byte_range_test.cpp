/*
 * Checks answer_range, which turns an optional Range header, a file size and a largest part length
 * into a whole-file, partial or unsatisfiable answer, and content_range, which renders such an
 * answer as a Content-Range value. The table test runs every header through answer_range with one
 * cap. It compares the kind for every row, and the inclusive first and last offsets only for Part
 * rows.
 */
#include "framework/byte_range.hpp"

#include <gtest/gtest.h>

namespace velmaris::framework {
namespace {

TEST(ByteRange, HeadersAnswerTheirPart) {
    struct Case {
        std::optional<std::string_view> header;
        std::uint64_t size;
        RangeKind kind;
        // Inclusive offsets, compared only when kind is Part.
        std::uint64_t first = 0, last = 0;
    };
    // The cap given as answer_range's third argument. A part that would span more bytes is cut to
    // this many, so "bytes=0-999" on a 1000-byte file answers 0..99, not 0..999.
    constexpr std::uint64_t kMax = 100;
    const Case cases[] = {
        {std::nullopt, 1000, RangeKind::Whole},
        {"bytes=0-99", 1000, RangeKind::Part, 0, 99},
        {"bytes=10-10", 1000, RangeKind::Part, 10, 10},
        {"bytes=990-", 1000, RangeKind::Part, 990, 999},
        {"bytes=950-5000", 1000, RangeKind::Part, 950, 999},  // end past the file is cut
        {"bytes=-10", 1000, RangeKind::Part, 990, 999},
        {"bytes=-5000", 60, RangeKind::Part, 0, 59},  // suffix longer than the file
        {"bytes=0-", 1000, RangeKind::Part, 0, kMax - 1},  // open range capped
        {"bytes=0-999", 1000, RangeKind::Part, 0, kMax - 1},
        {" bytes=5-9 ", 1000, RangeKind::Part, 5, 9},
        {"bytes=1000-", 1000, RangeKind::Unsatisfiable},
        {"bytes=2000-3000", 1000, RangeKind::Unsatisfiable},
        {"bytes=-0", 1000, RangeKind::Unsatisfiable},
        {"bytes=0-", 0, RangeKind::Unsatisfiable},  // an empty file has no bytes to give
        // Malformed, multi-range or another unit: the whole file, as HTTP allows.
        {"bytes=9-5", 1000, RangeKind::Whole},
        {"bytes=0-1,5-9", 1000, RangeKind::Whole},
        {"items=0-5", 1000, RangeKind::Whole},
        {"bytes=a-5", 1000, RangeKind::Whole},
        {"bytes=+1-5", 1000, RangeKind::Whole},
        {"bytes=-", 1000, RangeKind::Whole},
        {"bytes=5", 1000, RangeKind::Whole},
        {"bytes=99999999999999999999999-", 1000, RangeKind::Whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header ? std::string(*c.header) : "(none)");
        const auto answer = answer_range(c.header, c.size, kMax);
        EXPECT_EQ(answer.kind, c.kind);
        // Whole and Unsatisfiable answers carry no meaningful range, so their offsets are never
        // checked.
        if (c.kind != RangeKind::Part) continue;
        EXPECT_EQ(answer.range.first, c.first);
        EXPECT_EQ(answer.range.last, c.last);
    }
}

TEST(ByteRange, ContentRangeNamesThePartOrTheSize) {
    // A part names its inclusive offsets and the total size. An unsatisfiable answer puts an
    // asterisk in place of the offsets but still gives the size.
    EXPECT_EQ(content_range({RangeKind::Part, {0, 99}}, 1000), "bytes 0-99/1000");
    EXPECT_EQ(content_range({RangeKind::Unsatisfiable, {}}, 1000), "bytes */1000");
}

}  // namespace
}  // namespace velmaris::framework
