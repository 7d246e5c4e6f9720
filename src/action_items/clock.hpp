// The wall clock that the reminders and the briefing read, and the local
// calendar dates made from it. Local times follow the process's time zone
// (TZ), so a daylight-saving change moves the local hour, never the date
// arithmetic. Tests install a fake clock with ScopedClock.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace velmaris::action_items {

using WallTime = std::chrono::system_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual WallTime now() const = 0;
};

// The clock in use (the system clock unless a test replaced it).
std::shared_ptr<const Clock> current_clock();
WallTime wall_now();

class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<const Clock> clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::shared_ptr<const Clock> previous_;
};

struct LocalMoment {
    std::string date;  // "%Y-%m-%d"
    int hour = 0;      // 0 … 23
};

LocalMoment local_moment(WallTime time);
// Today's local date as "%Y-%m-%d".
std::string today_local_date();
// The local calendar date `days` before the local date of `time`.
std::string local_date_days_before(WallTime time, int days);

// True for a zero-padded "YYYY-MM-DD" that names a real calendar date.
bool is_calendar_date(std::string_view text);

}  // namespace velmaris::action_items
