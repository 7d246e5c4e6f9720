// DateTimeUtc: one instant in UTC with nanosecond resolution, the type in
// which time-stamp columns are read and UTC times are bound.
//
// Stored forms met in the database: RFC 3339 text with an offset (what
// binding a DateTimeUtc writes: "2025-09-16T08:00:00.250+00:00"), and the
// engine's own "YYYY-MM-DD HH:MM:SS" from datetime('now') and
// CURRENT_TIMESTAMP defaults. Reading accepts those and the other text shapes
// of datetime_text.hpp, INTEGER seconds since 1970-01-01T00:00:00Z and REAL
// Julian day numbers. Supported range: years 0000 to 9999.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "database/sql/row.hpp"
#include "database/sql/value.hpp"

namespace velmaris::database {

class DateTimeUtc {
public:
    // The type and SQL type names that decoding errors show.
    static constexpr std::string_view kTypeName = "app_lib::database::models::DateTimeUtc";
    static constexpr std::string_view kOptionalTypeName = "optional<app_lib::database::models::DateTimeUtc>";
    static constexpr std::string_view kSqlType = "DATETIME";

    // 1970-01-01T00:00:00Z.
    DateTimeUtc() = default;

    static DateTimeUtc now();
    // Nothing when the instant lies outside years 0000 to 9999.
    static std::optional<DateTimeUtc> from_unix(std::int64_t seconds, std::uint32_t nanoseconds = 0);
    static DateTimeUtc from_time_point(std::chrono::sys_time<std::chrono::nanoseconds> time);

    // Reads one of the accepted text forms; fails with "invalid datetime: "
    // followed by the text.
    static std::expected<DateTimeUtc, std::string> parse(std::string_view text);

    // The named column of a row. `decode` fails on NULL ("invalid datetime: "
    // with an empty text); `decode_optional` gives nothing for NULL.
    static sql::Result<DateTimeUtc> decode(const sql::Row& row, std::string_view column);
    static sql::Result<std::optional<DateTimeUtc>> decode_optional(const sql::Row& row, std::string_view column);

    std::int64_t unix_seconds() const { return seconds_; }
    std::uint32_t subsec_nanos() const { return nanoseconds_; }
    // Saturates outside the range of the nanosecond clock (years 1678 to 2261).
    std::chrono::sys_time<std::chrono::nanoseconds> time_point() const;

    // RFC 3339 with "+00:00" and 0, 3, 6 or 9 fraction digits: the bound form.
    std::string to_sql_text() const;
    // The same with "Z": the form written into JSON.
    std::string to_json_text() const;

    friend auto operator<=>(const DateTimeUtc&, const DateTimeUtc&) = default;

private:
    DateTimeUtc(std::int64_t seconds, std::uint32_t nanoseconds) : seconds_(seconds), nanoseconds_(nanoseconds) {}

    std::int64_t seconds_ = 0;
    std::uint32_t nanoseconds_ = 0;
};

// Binds as RFC 3339 text with "+00:00".
sql::Param to_param(const DateTimeUtc& time);

}  // namespace velmaris::database

namespace velmaris::database::sql {

template <>
struct Decode<DateTimeUtc> {
    static std::expected<DateTimeUtc, std::string> decode(const Value& value);
};

template <>
struct Decode<std::optional<DateTimeUtc>> {
    static std::expected<std::optional<DateTimeUtc>, std::string> decode(const Value& value);
};

}  // namespace velmaris::database::sql
