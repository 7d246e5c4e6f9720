/*
 * Keeps one clock for the whole process behind a mutex and turns its readings into local calendar
 * dates. current_clock hands out a shared copy of the installed clock, so a caller keeps a usable
 * clock even while ScopedClock swaps the slot. ScopedClock installs a replacement when constructed
 * and restores the clock it displaced when destroyed, so nested scopes must end in reverse order.
 * Dates come from localtime_r and are written zero-padded as year-month-day.
 */
#include "action_items/clock.hpp"

#include <ctime>
#include <mutex>

#include <fmt/format.h>

namespace velmaris::action_items {
namespace {

class SystemClock final : public Clock {
public:
    WallTime now() const override { return std::chrono::system_clock::now(); }
};

std::mutex& clock_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const Clock>& clock_slot() {
    static std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

std::string format_date(const std::tm& tm) {
    return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// localtime_r fills a tm owned by the caller, so concurrent calls never share the C library's
// static buffer.
std::tm local_tm(WallTime time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return tm;
}

}  // namespace

std::shared_ptr<const Clock> current_clock() {
    std::lock_guard lock(clock_mutex());
    return clock_slot();
}

WallTime wall_now() { return current_clock()->now(); }

ScopedClock::ScopedClock(std::shared_ptr<const Clock> clock) {
    std::lock_guard lock(clock_mutex());
    previous_ = std::exchange(clock_slot(), std::move(clock));
}

ScopedClock::~ScopedClock() {
    std::lock_guard lock(clock_mutex());
    clock_slot() = std::move(previous_);
}

LocalMoment local_moment(WallTime time) {
    const auto tm = local_tm(time);
    return LocalMoment{format_date(tm), tm.tm_hour};
}

std::string today_local_date() { return local_moment(wall_now()).date; }

std::string local_date_days_before(WallTime time, int days) {
    auto tm = local_tm(time);
    // Calendar arithmetic at noon: no daylight-saving shift can move the date.
    tm.tm_mday -= days;
    tm.tm_hour = 12;
    tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    // mktime carries an out-of-range day into the previous month: for 2024-03-02 minus 3 days,
    // tm_mday becomes -1, which normalises to 2024-02-28.
    std::mktime(&tm);
    return format_date(tm);
}

// Dashes must sit at offsets 4 and 7 and all eight other characters must be digits; then the month
// and the day are checked with the Gregorian leap rule, so 2024-02-29 passes, while 2023-02-29 and
// 1900-02-29 fail.
bool is_calendar_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (std::size_t i = 0; i < lengths[p]; ++i) {
            const char c = text[starts[p] + i];
            if (c < '0' || c > '9') return false;
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    const int year = parts[0], month = parts[1], day = parts[2];
    if (month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace velmaris::action_items
