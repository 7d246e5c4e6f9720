/*
 * Converts between the engine's stored values and DateTimeUtc, and back to bound text. Reading
 * goes through decode_value, which picks the conversion by storage class: INTEGER as Unix seconds,
 * REAL as a Julian day, and TEXT through datetime_text::parse after a UTF-8 check. The two Decode
 * specializations differ only in how they handle NULL and which type name an error shows.
 * from_unix and the decoders reject seconds outside the datetime_text range and nanoseconds of one
 * billion or more.
 */
#include "database/models.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "database/datetime_text.hpp"

namespace velmaris::database {
namespace {

// The Julian day of 1970-01-01T00:00:00Z; a day of 2440588.0 is thus 43,200 seconds,
// 1970-01-01T12:00:00Z.
constexpr double kUnixEpochJulianDay = 2440587.5;
constexpr double kSecondsPerDay = 86400.0;

std::unexpected<std::string> invalid(std::string_view shown) {
    return std::unexpected(fmt::format("invalid datetime: {}", shown));
}

// INTEGER: seconds since 1970-01-01T00:00:00Z.
std::expected<DateTimeUtc, std::string> from_integer(std::int64_t seconds) {
    if (auto time = DateTimeUtc::from_unix(seconds)) return *time;
    return invalid(fmt::format("{}", seconds));
}

// REAL: a Julian day number. The instant is floored to whole seconds, so the
// fraction is always the (non-negative) part after that second, also before
// 1970.
std::expected<DateTimeUtc, std::string> from_julian_day(double day) {
    const double seconds = (day - kUnixEpochJulianDay) * kSecondsPerDay;
    // Rejects NaN, infinities, anything before year 0000, and anything at or past the second after
    // 9999-12-31T23:59:59.
    if (!std::isfinite(seconds) || seconds < static_cast<double>(datetime_text::kMinUnixSeconds) ||
        seconds >= static_cast<double>(datetime_text::kMaxUnixSeconds) + 1.0)
        return invalid(fmt::format("{}", day));
    // Example: seconds of -0.25 floor to -1 with 750,000,000 nanoseconds, a quarter second before
    // 1970.
    const double whole = std::floor(seconds);
    auto nanoseconds = static_cast<std::uint32_t>((seconds - whole) * 1e9);
    // Keeps a fraction that rounds up to a whole second from reaching 1,000,000,000, which
    // from_unix would refuse.
    if (nanoseconds > 999'999'999u) nanoseconds = 999'999'999u;
    if (auto time = DateTimeUtc::from_unix(static_cast<std::int64_t>(whole), nanoseconds)) return *time;
    return invalid(fmt::format("{}", day));
}

std::expected<DateTimeUtc, std::string> decode_value(const sql::Value& value, std::string_view type_name) {
    switch (value.storage()) {
        // NULL fails with an empty shown text, giving just "invalid datetime: ".
        case sql::StorageClass::Null: return invalid("");
        case sql::StorageClass::Integer: return from_integer(value.as_integer());
        case sql::StorageClass::Real: return from_julian_day(value.as_real());
        case sql::StorageClass::Text: {
            std::string message;
            // Text that is not valid UTF-8 fails with the validator's message before any parse is
            // tried.
            if (!sql::is_valid_utf8(value.bytes(), &message)) return std::unexpected(std::move(message));
            return DateTimeUtc::parse(value.bytes());
        }
        case sql::StorageClass::Blob: break;
    }
    // BLOB ends here with a type-mismatch message naming the requested type, DATETIME and the
    // storage class found.
    return std::unexpected(sql::mismatched_types(type_name, DateTimeUtc::kSqlType, value.storage()));
}

}  // namespace

DateTimeUtc DateTimeUtc::now() { return from_time_point(std::chrono::system_clock::now()); }

std::optional<DateTimeUtc> DateTimeUtc::from_unix(std::int64_t seconds, std::uint32_t nanoseconds) {
    if (seconds < datetime_text::kMinUnixSeconds || seconds > datetime_text::kMaxUnixSeconds ||
        nanoseconds > 999'999'999u)
        return std::nullopt;
    return DateTimeUtc(seconds, nanoseconds);
}

DateTimeUtc DateTimeUtc::from_time_point(std::chrono::sys_time<std::chrono::nanoseconds> time) {
    // The nanosecond clock spans years 1678 to 2261, always inside our range.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    return DateTimeUtc(seconds.time_since_epoch().count(),
                       static_cast<std::uint32_t>((time - seconds).count()));
}

std::expected<DateTimeUtc, std::string> DateTimeUtc::parse(std::string_view text) {
    const auto parsed = datetime_text::parse(text);
    if (!parsed) return invalid(text);
    return DateTimeUtc(parsed->seconds, parsed->nanoseconds);
}

sql::Result<DateTimeUtc> DateTimeUtc::decode(const sql::Row& row, std::string_view column) {
    return row.get<DateTimeUtc>(column);
}

sql::Result<std::optional<DateTimeUtc>> DateTimeUtc::decode_optional(const sql::Row& row, std::string_view column) {
    return row.get<std::optional<DateTimeUtc>>(column);
}

std::chrono::sys_time<std::chrono::nanoseconds> DateTimeUtc::time_point() const {
    using Nanoseconds = std::chrono::nanoseconds;
    // 9,223,372,036 whole seconds fit in int64 nanoseconds; one fewer, 9,223,372,035, leaves room
    // to add the sub-second part without overflow.
    constexpr std::int64_t kLimit = std::numeric_limits<Nanoseconds::rep>::max() / 1'000'000'000 - 1;
    if (seconds_ > kLimit) return std::chrono::sys_time<Nanoseconds>(Nanoseconds::max());
    if (seconds_ < -kLimit) return std::chrono::sys_time<Nanoseconds>(Nanoseconds::min());
    return std::chrono::sys_time<Nanoseconds>(Nanoseconds(seconds_ * 1'000'000'000 + nanoseconds_));
}

std::string DateTimeUtc::to_sql_text() const { return datetime_text::format({seconds_, nanoseconds_}, "+00:00"); }

std::string DateTimeUtc::to_json_text() const { return datetime_text::format({seconds_, nanoseconds_}, "Z"); }

sql::Param to_param(const DateTimeUtc& time) { return sql::Param::text(time.to_sql_text()); }

}  // namespace velmaris::database

namespace velmaris::database::sql {

std::expected<DateTimeUtc, std::string> Decode<DateTimeUtc>::decode(const Value& value) {
    return decode_value(value, DateTimeUtc::kTypeName);
}

std::expected<std::optional<DateTimeUtc>, std::string> Decode<std::optional<DateTimeUtc>>::decode(
    const Value& value) {
    // NULL becomes an empty optional before decode_value runs, so only the non-optional decoder
    // fails on NULL.
    if (value.is_null()) return std::optional<DateTimeUtc>();
    auto time = decode_value(value, DateTimeUtc::kOptionalTypeName);
    if (!time) return std::unexpected(std::move(time).error());
    return std::optional<DateTimeUtc>(*time);
}

}  // namespace velmaris::database::sql
