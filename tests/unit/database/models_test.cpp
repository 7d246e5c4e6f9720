/*
 * Tests how DateTimeUtc decodes from and binds to an in-memory SQL database. The decoding tests
 * bind a text, integer, real, null or blob value and select it back as column t, so the value
 * arrives with the engine's own storage class. They then run both decode and decode_optional on
 * that row. A success is compared through to_json_text, and a failure through the full error text
 * and its kind. The writing tests build instants from Unix seconds or a system-clock time point.
 * They check the SQL and JSON texts, and that a bound value is stored as text and reads back
 * equal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

#include "database/models.hpp"
#include "database/sql/connection.hpp"

namespace velmaris::database {
namespace {

// Reads values through a real connection, so that the storage class is the
// engine's own.
class DateTimeDecoding : public ::testing::Test {
protected:
    // Each test opens a fresh database in memory, so nothing carries over between tests.
    void SetUp() override {
        auto opened = sql::Connection::open(":memory:", sql::OpenMode::ReadWriteCreate);
        ASSERT_TRUE(opened.has_value());
        connection_ = std::move(*opened);
    }

    // Selecting the bound parameter back as t is the only way these tests get a row. EXPECT rather
    // than ASSERT is used here because ASSERT cannot be used in a function that returns a value.
    sql::Row row_of(const sql::Param& value) {
        auto row = connection_->fetch_one("SELECT ? AS t", value);
        EXPECT_TRUE(row.has_value());
        return std::move(*row);
    }

    std::unique_ptr<sql::Connection> connection_;
};

using Input = std::variant<std::string, std::int64_t, double>;

// Each variant alternative picks the matching bind call, so a case's C++ type decides whether the
// engine sees TEXT, INTEGER or REAL.
sql::Param param_of(const Input& input) {
    if (auto text = std::get_if<std::string>(&input)) return sql::Param::text(*text);
    if (auto number = std::get_if<std::int64_t>(&input)) return sql::Param::integer(*number);
    return sql::Param::real(std::get<double>(input));
}

struct Case {
    Input stored;
    const char* expected;  // the instant in JSON form, or the decode error after the column prefix
};

TEST_F(DateTimeDecoding, AcceptsTheStoredFormsAndRefusesTheRest) {
    // Worked offsets: 2025-12-31T23:30:00-01:00 is one hour behind UTC, so it becomes 00:30 on the
    // next day and year. A fraction longer than nine digits is cut to nanoseconds, not rounded.
    // 0000-01-01T00:30:00+01:00 is refused because in UTC it would fall before year 0. Integer
    // 86400 is exactly one day past 1970. Julian day 2440587.5 is midnight of 1970-01-01, and .0
    // is noon, because Julian days begin at noon.
    const Case cases[] = {
        // The engine's own form, and RFC 3339 with T, t or a blank.
        {std::string("2025-09-16 08:00:00"), "2025-09-16T08:00:00Z"},
        {std::string("2025-09-16T10:00:00.123456789+02:00"), "2025-09-16T08:00:00.123456789Z"},
        {std::string("2025-09-16 10:00:00.123456789+02:00"), "2025-09-16T08:00:00.123456789Z"},
        {std::string("2025-09-16t10:00:00z"), "2025-09-16T10:00:00Z"},
        {std::string("2025-09-16T08:00:00.250+00:00"), "2025-09-16T08:00:00.250Z"},
        {std::string("2025-12-31T23:30:00-01:00"), "2026-01-01T00:30:00Z"},
        {std::string("2025-09-16T10:00:00.1234567891234Z"), "2025-09-16T10:00:00.123456789Z"},
        // The twelve further shapes, in their order.
        {std::string("2025-09-16 10:00:00"), "2025-09-16T10:00:00Z"},
        {std::string("2025-09-16 10:00"), "2025-09-16T10:00:00Z"},
        {std::string("2025-09-16 10:00Z"), "2025-09-16T10:00:00Z"},
        {std::string("2025-09-16 10:00+02:00"), "2025-09-16T08:00:00Z"},
        {std::string("2025-09-16 10:00:00.250Z"), "2025-09-16T10:00:00.250Z"},
        {std::string("2025-09-16 10:00:00.250+02:00"), "2025-09-16T08:00:00.250Z"},
        {std::string("2025-09-16T10:00"), "2025-09-16T10:00:00Z"},
        {std::string("2025-09-16T10:00Z"), "2025-09-16T10:00:00Z"},
        {std::string("2025-09-16T10:00-05:00"), "2025-09-16T15:00:00Z"},
        {std::string("2025-09-16T10:00:00.5"), "2025-09-16T10:00:00.500Z"},
        {std::string("2025-09-16T10:00:00Z"), "2025-09-16T10:00:00Z"},
        {std::string("2025-09-16T10:00:00+02:00"), "2025-09-16T08:00:00Z"},
        // The ends of the range.
        {std::string("0000-01-01T00:00:00Z"), "0000-01-01T00:00:00Z"},
        {std::string("9999-12-31T23:59:59.999999999Z"), "9999-12-31T23:59:59.999999999Z"},
        // Texts that match no rule.
        {std::string("2025-09-16"), "invalid datetime: 2025-09-16"},
        {std::string("10:00:00"), "invalid datetime: 10:00:00"},
        {std::string(""), "invalid datetime: "},
        {std::string("2025-02-29 10:00:00"), "invalid datetime: 2025-02-29 10:00:00"},
        {std::string("2025-09-16 24:00:00"), "invalid datetime: 2025-09-16 24:00:00"},
        {std::string("2025-09-16T10:00:00+0200"), "invalid datetime: 2025-09-16T10:00:00+0200"},
        {std::string(" 2025-09-16 10:00:00"), "invalid datetime:  2025-09-16 10:00:00"},
        {std::string("2025-09-16 10:00:00."), "invalid datetime: 2025-09-16 10:00:00."},
        {std::string("2025-9-16 10:00:00"), "invalid datetime: 2025-9-16 10:00:00"},
        {std::string("0000-01-01T00:30:00+01:00"), "invalid datetime: 0000-01-01T00:30:00+01:00"},
        // INTEGER: seconds since 1970.
        {std::int64_t{0}, "1970-01-01T00:00:00Z"},
        {std::int64_t{86400}, "1970-01-02T00:00:00Z"},
        {std::int64_t{-1}, "1969-12-31T23:59:59Z"},
        {std::int64_t{1'000'000'000'000'000}, "invalid datetime: 1000000000000000"},
        // REAL: a Julian day number (the engine stores NaN as NULL, so none arrives).
        {2440587.5, "1970-01-01T00:00:00Z"},
        {2440588.0, "1970-01-01T12:00:00Z"},
        {2440587.0, "1969-12-31T12:00:00Z"},
        {std::numeric_limits<double>::infinity(), "invalid datetime: inf"},
        {1e300, "invalid datetime: 1e+300"},
    };
    // The same expected string serves both shapes of result: an instant in JSON form, or an error
    // text.
    for (const auto& c : cases) {
        const auto row = row_of(param_of(c.stored));
        auto plain = DateTimeUtc::decode(row, "t");
        auto optional = DateTimeUtc::decode_optional(row, "t");
        const std::string expected = c.expected;
        // Every expected error in the table starts with invalid, and no JSON instant does, so this
        // prefix alone picks the branch.
        if (expected.starts_with("invalid")) {
            ASSERT_FALSE(plain.has_value()) << expected;
            // The decode error wraps the inner message behind a prefix that names the column, and
            // it is tagged ColumnDecode.
            EXPECT_EQ(plain.error().text(), "error occurred while decoding column \"t\": " + expected);
            EXPECT_EQ(plain.error().kind(), sql::ErrorKind::ColumnDecode);
            ASSERT_FALSE(optional.has_value());
            // For non-null input the optional form must fail with exactly the same text as the
            // plain form.
            EXPECT_EQ(optional.error().text(), plain.error().text());
        } else {
            ASSERT_TRUE(plain.has_value()) << expected << ": " << plain.error().text();
            EXPECT_EQ(plain->to_json_text(), expected);
            // A decoded optional must be both a success and non-empty here, because only SQL NULL
            // maps to an empty optional.
            ASSERT_TRUE(optional.has_value() && optional->has_value());
            EXPECT_EQ(**optional, *plain);
        }
    }
}

// SQL NULL is a valid empty value for decode_optional, but decode refuses it.
TEST_F(DateTimeDecoding, NullIsNothingOnlyInTheOptionalForm) {
    const auto row = row_of(sql::Param::null());
    auto optional = DateTimeUtc::decode_optional(row, "t");
    ASSERT_TRUE(optional.has_value());
    EXPECT_FALSE(optional->has_value());
    auto plain = DateTimeUtc::decode(row, "t");
    ASSERT_FALSE(plain.has_value());
    // The plain form reports NULL with an empty text after the colon, the same text as the
    // empty-string case in the table.
    EXPECT_EQ(plain.error().text(), "error occurred while decoding column \"t\": invalid datetime: ");
}

// A blob is refused as a type mismatch before its bytes are looked at, even though these four
// bytes are digits.
TEST_F(DateTimeDecoding, BlobIsATypeMismatchNamingBothForms) {
    const sql::Blob bytes{'2', '0', '2', '5'};
    const auto row = row_of(sql::to_param(bytes));
    auto plain = DateTimeUtc::decode(row, "t");
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error().text(),
              "error occurred while decoding column \"t\": mismatched types; type "
              "`app_lib::database::models::DateTimeUtc` (as SQL type `DATETIME`) is not compatible with SQL type "
              "`BLOB`");
    auto optional = DateTimeUtc::decode_optional(row, "t");
    ASSERT_FALSE(optional.has_value());
    // Only a substring is checked here. The optional form names its own type as optional<...>,
    // which the plain message does not contain.
    EXPECT_NE(optional.error().text().find("`optional<app_lib::database::models::DateTimeUtc>` (as SQL type "
                                           "`DATETIME`) is not compatible with SQL type `BLOB`"),
              std::string::npos);
}

TEST_F(DateTimeDecoding, TextThatIsNotUtf8AndMissingColumns) {
    // The 0xff byte comes after the eleven characters of "2025-09-16 ", so the error points at
    // byte 11, counted from zero.
    auto broken = DateTimeUtc::decode(row_of(sql::Param::text("2025-09-16 \xff")), "t");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().text(),
              "error occurred while decoding column \"t\": invalid utf-8 sequence starting at byte 11");
    // The row holds only a column named t. Asking for created_at fails before any decoding, so the
    // message has no column-decode prefix.
    auto missing = DateTimeUtc::decode(row_of(sql::Param::integer(0)), "created_at");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text(), "no column found for name: created_at");
}

TEST_F(DateTimeDecoding, JulianDaysBefore1970KeepTheirFractionAfterTheSecond) {
    // A quarter of a second before 1970: the instant is 23:59:59.75 of the
    // day before, not a quarter of a second after midnight.
    const auto row = row_of(sql::Param::real(2440587.5 - 0.25 / 86400.0));
    auto time = DateTimeUtc::decode(row, "t");
    ASSERT_TRUE(time.has_value());
    // The instant is floored to whole seconds, so it lands in second -1 with 0.75 s left over, not
    // in second 0.
    EXPECT_EQ(time->unix_seconds(), -1);
    // The tolerance allows for rounding in a Julian day stored as a double.
    EXPECT_NEAR(static_cast<double>(time->subsec_nanos()), 750'000'000.0, 10'000.0);
}

TEST(DateTimeWriting, BindsRfc3339WithTheShortestExactFraction) {
    struct Written {
        std::uint32_t nanoseconds;
        const char* sql_text;
        const char* json_text;
    };
    const Written cases[] = {
        {0, "2025-09-16T08:00:00+00:00", "2025-09-16T08:00:00Z"},
        {250'000'000, "2025-09-16T08:00:00.250+00:00", "2025-09-16T08:00:00.250Z"},
        {123'456'000, "2025-09-16T08:00:00.123456+00:00", "2025-09-16T08:00:00.123456Z"},
        {123'456'789, "2025-09-16T08:00:00.123456789+00:00", "2025-09-16T08:00:00.123456789Z"},
        {1, "2025-09-16T08:00:00.000000001+00:00", "2025-09-16T08:00:00.000000001Z"},
    };
    auto connection = sql::Connection::open(":memory:", sql::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(connection.has_value());
    for (const auto& c : cases) {
        // 1758009600 is 2025-09-16T08:00:00Z, as the expected texts show. Only the nanoseconds
        // vary between cases, so only the fraction changes.
        const auto time = DateTimeUtc::from_unix(1758009600, c.nanoseconds);
        ASSERT_TRUE(time.has_value());
        // SQL text always carries the +00:00 offset, while JSON uses Z. Both drop a zero fraction
        // entirely, and otherwise both use the shortest of 3, 6 or 9 digits that is exact.
        EXPECT_EQ(time->to_sql_text(), c.sql_text);
        EXPECT_EQ(time->to_json_text(), c.json_text);
        // What a bound value stores, and that it reads back as the same instant.
        auto row = (*connection)->fetch_one("SELECT ? AS t, typeof(?) AS kind", *time, *time);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->get<std::string>("t").value(), c.sql_text);
        EXPECT_EQ(row->get<std::string>("kind").value(), "text");
        // The bound text decodes back to an equal instant, fraction included.
        EXPECT_EQ(DateTimeUtc::decode(*row, "t").value(), *time);
    }
    // -62167219200 is the first second of year 0, the lowest accepted instant. One second earlier
    // is refused, and so is a nanosecond count of one full second or more.
    EXPECT_EQ(DateTimeUtc::from_unix(-62167219200)->to_sql_text(), "0000-01-01T00:00:00+00:00");
    EXPECT_FALSE(DateTimeUtc::from_unix(-62167219201).has_value());
    EXPECT_FALSE(DateTimeUtc::from_unix(0, 1'000'000'000).has_value());
}

TEST(DateTimeWriting, FromTheSystemClockAndBack) {
    const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    const auto time = DateTimeUtc::from_time_point(now);
    // Converting from a nanosecond time point and back is exact.
    EXPECT_EQ(time.time_point(), now);
    const auto before_1970 = std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(-1));
    // One nanosecond before 1970 is printed as the last nanosecond of 1969, not as a negative
    // fraction.
    EXPECT_EQ(DateTimeUtc::from_time_point(before_1970).to_json_text(), "1969-12-31T23:59:59.999999999Z");
    // An instant before 1970 compares below a default-constructed DateTimeUtc.
    EXPECT_LT(DateTimeUtc::from_time_point(before_1970), DateTimeUtc());
}

}  // namespace
}  // namespace velmaris::database
