/*
 * Checks DateTimeUtc through the record JSON text: it writes with a Z suffix, an empty optional
 * writes as null, and it reads the Z, blank-separated and offset forms as one instant.
 */
#include "database/models_json.hpp"

#include <gtest/gtest.h>

namespace velmaris::database {
namespace {

TEST(DateTimeUtcJson, WrittenWithZAndReadFromTheStoredForms) {
    const auto time = *DateTimeUtc::parse("2026-05-04T09:30:12.345+00:00");
    EXPECT_EQ(core::record::to_text(time), R"("2026-05-04T09:30:12.345Z")");
    EXPECT_EQ(core::record::to_text(std::optional<DateTimeUtc>()), "null");
    for (const char* text : {R"("2026-05-04T09:30:12.345Z")", R"("2026-05-04 09:30:12.345")",
                             R"("2026-05-04T11:30:12.345+02:00")"})
        EXPECT_EQ(core::record::from_text<DateTimeUtc>(text), time) << text;

    // The column in each message counts to the last character of the rejected value: the
    // two-character 12 gives column 2, and the six-character quoted soon gives column 6.
    EXPECT_EQ(core::record::from_text<DateTimeUtc>("12").error().message,
              "invalid type: integer `12`, expected an RFC 3339 date-time at line 1 column 2");
    EXPECT_EQ(core::record::from_text<DateTimeUtc>(R"("soon")").error().message,
              "invalid datetime: soon at line 1 column 6");
}

}  // namespace
}  // namespace velmaris::database
