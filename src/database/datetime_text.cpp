/*
 * Parses date-time text into UnixTime and formats UnixTime back as ISO 8601 text. Parsing runs a
 * Cursor over the text: read_date, read_clock and read_numeric_offset each consume one part, and
 * combine turns the parts into UTC seconds since the epoch. parse first tries a strict RFC 3339
 * reading, then each of twelve fixed shapes in table order, and returns the first that consumes
 * the whole text. format prints the UTC calendar date and time with a trimmed fraction and the
 * given zone suffix.
 */
#include "database/datetime_text.hpp"

#include <array>
#include <chrono>

#include <fmt/format.h>

namespace velmaris::database::datetime_text {
namespace {

// Reads a text from left to right. A failed read leaves the cursor somewhere
// inside the text; callers then give the whole attempt up.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool at_end() const { return position_ == text_.size(); }

    bool literal(char c) {
        if (position_ >= text_.size() || text_[position_] != c) return false;
        ++position_;
        return true;
    }

    bool one_of(std::string_view choices) {
        if (position_ >= text_.size() || choices.find(text_[position_]) == std::string_view::npos) return false;
        ++position_;
        return true;
    }

    std::optional<int> digits(std::size_t count) {
        // position_ never passes the text's size, so the subtraction cannot wrap; with too few
        // characters left the read fails without moving.
        if (text_.size() - position_ < count) return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[position_ + i];
            // A non-digit fails with position_ untouched, since it only advances once all count
            // digits are read.
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        position_ += count;
        return value;
    }

    // Nothing, or a dot and at least one digit. Digits past the ninth are
    // read and dropped.
    std::optional<std::uint32_t> optional_fraction() {
        if (!literal('.')) return 0u;
        std::uint32_t value = 0;
        std::size_t count = 0;
        while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') {
            if (count < 9) value = value * 10 + static_cast<std::uint32_t>(text_[position_] - '0');
            ++count;
            ++position_;
        }
        if (count == 0) return std::nullopt;
        // Scales to nanoseconds: ".5" reads 5 with count 1 and becomes 500000000, while
        // ".1234567891" keeps 123456789.
        for (std::size_t i = count; i < 9; ++i) value *= 10;
        return value;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

struct ClockTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t nanoseconds = 0;
};

std::optional<std::chrono::sys_days> read_date(Cursor& cursor) {
    const auto year = cursor.digits(4);
    if (!year || !cursor.literal('-')) return std::nullopt;
    const auto month = cursor.digits(2);
    if (!month || !cursor.literal('-')) return std::nullopt;
    const auto day = cursor.digits(2);
    if (!day) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // ok() rejects impossible dates such as 2023-02-29 and months outside 1 to 12.
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days(date);
}

// HH:MM, and with `with_seconds` also :SS and an optional fraction.
std::optional<ClockTime> read_clock(Cursor& cursor, bool with_seconds) {
    ClockTime time;
    const auto hour = cursor.digits(2);
    // Hours stop at 23, and minutes and seconds at 59, so a leap second such as 23:59:60 is
    // rejected.
    if (!hour || *hour > 23 || !cursor.literal(':')) return std::nullopt;
    const auto minute = cursor.digits(2);
    if (!minute || *minute > 59) return std::nullopt;
    time.hour = *hour;
    time.minute = *minute;
    if (!with_seconds) return time;
    if (!cursor.literal(':')) return std::nullopt;
    const auto second = cursor.digits(2);
    if (!second || *second > 59) return std::nullopt;
    const auto fraction = cursor.optional_fraction();
    if (!fraction) return std::nullopt;
    time.second = *second;
    time.nanoseconds = *fraction;
    return time;
}

// ±HH:MM as seconds east of UTC.
std::optional<int> read_numeric_offset(Cursor& cursor) {
    int sign = 0;
    if (cursor.literal('+')) {
        sign = 1;
    } else if (cursor.literal('-')) {
        sign = -1;
    } else {
        return std::nullopt;
    }
    const auto hours = cursor.digits(2);
    if (!hours || *hours > 23 || !cursor.literal(':')) return std::nullopt;
    const auto minutes = cursor.digits(2);
    if (!minutes || *minutes > 59) return std::nullopt;
    // "+05:30" gives 19800 and "-01:00" gives -3600.
    return sign * (*hours * 3600 + *minutes * 60);
}

std::optional<UnixTime> combine(std::chrono::sys_days date, const ClockTime& time, int offset_seconds) {
    // Subtracting the offset turns local time into UTC: "1970-01-01T05:30:00+05:30" gives 0 +
    // 19800 - 19800 = 0. The total is then checked against kMinUnixSeconds and kMaxUnixSeconds.
    const std::int64_t seconds = std::int64_t{date.time_since_epoch().count()} * 86400 + time.hour * 3600 +
                                 time.minute * 60 + time.second - offset_seconds;
    if (seconds < kMinUnixSeconds || seconds > kMaxUnixSeconds) return std::nullopt;
    return UnixTime{seconds, time.nanoseconds};
}

std::optional<UnixTime> parse_rfc3339(std::string_view text) {
    Cursor cursor(text);
    const auto date = read_date(cursor);
    // Here date and time may be separated by T, t or a space, and the UTC marker may be Z or z;
    // seconds and a zone are both required.
    if (!date || !cursor.one_of("Tt ")) return std::nullopt;
    const auto time = read_clock(cursor, true);
    if (!time) return std::nullopt;
    int offset = 0;
    if (!cursor.one_of("Zz")) {
        const auto numeric = read_numeric_offset(cursor);
        if (!numeric) return std::nullopt;
        offset = *numeric;
    }
    if (!cursor.at_end()) return std::nullopt;
    return combine(*date, *time, offset);
}

enum class Zone { None, LetterZ, Offset };

struct Shape {
    char separator;
    bool with_seconds;
    Zone zone;
};

// "%F %T%.f", "%F %R", "%F %RZ", "%F %R%:z", "%F %T%.fZ", "%F %T%.f%:z", and
// the same six with "T" between date and time.
constexpr std::array<Shape, 12> kShapes{{
    {' ', true, Zone::None},
    {' ', false, Zone::None},
    {' ', false, Zone::LetterZ},
    {' ', false, Zone::Offset},
    {' ', true, Zone::LetterZ},
    {' ', true, Zone::Offset},
    {'T', false, Zone::None},
    {'T', false, Zone::LetterZ},
    {'T', false, Zone::Offset},
    {'T', true, Zone::None},
    {'T', true, Zone::LetterZ},
    {'T', true, Zone::Offset},
}};

// Unlike the RFC 3339 reader, the separator and Z must match exactly in upper case, and the zone
// or the seconds may be absent, according to the shape.
std::optional<UnixTime> parse_shape(std::string_view text, const Shape& shape) {
    Cursor cursor(text);
    const auto date = read_date(cursor);
    if (!date || !cursor.literal(shape.separator)) return std::nullopt;
    const auto time = read_clock(cursor, shape.with_seconds);
    if (!time) return std::nullopt;
    int offset = 0;
    if (shape.zone == Zone::LetterZ && !cursor.literal('Z')) return std::nullopt;
    if (shape.zone == Zone::Offset) {
        const auto numeric = read_numeric_offset(cursor);
        if (!numeric) return std::nullopt;
        offset = *numeric;
    }
    if (!cursor.at_end()) return std::nullopt;
    return combine(*date, *time, offset);
}

}  // namespace

std::optional<UnixTime> parse(std::string_view text) {
    // RFC 3339 goes first. The shapes then add forms without a zone or without seconds; those
    // without a zone read as UTC, since their offset stays 0.
    if (auto time = parse_rfc3339(text)) return time;
    for (const auto& shape : kShapes)
        if (auto time = parse_shape(text, shape)) return time;
    return std::nullopt;
}

std::string format(UnixTime time, std::string_view zone_suffix) {
    // floor rounds toward earlier days, so of_day stays within 0..86399 even for negative seconds:
    // -1 gives 1969-12-31T23:59:59.
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(std::chrono::seconds(time.seconds)));
    const std::chrono::year_month_day date(days);
    const std::int64_t of_day = time.seconds - std::int64_t{days.time_since_epoch().count()} * 86400;
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                   static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                   of_day / 3600, of_day / 60 % 60, of_day % 60);
    if (time.nanoseconds != 0) {
        // Nine digits, dropping trailing groups of three zeros down to three.
        std::uint32_t fraction = time.nanoseconds;
        int digits = 9;
        // 123456789 keeps nine digits; 120000000 becomes 120 with three digits, printed ".120";
        // 1000 becomes 1 with six digits, printed ".000001".
        while (digits > 3 && fraction % 1000 == 0) {
            fraction /= 1000;
            digits -= 3;
        }
        text += fmt::format(".{:0{}}", fraction, digits);
    }
    // The suffix is appended as given, so the caller chooses between "Z", an offset or nothing.
    text += zone_suffix;
    return text;
}

}  // namespace velmaris::database::datetime_text
