/*
 * Holds process-wide recording flags as function-local statics, each built on first use. The
 * meetings being stopped are kept in a multiset behind a single mutex. Each mark adds one entry,
 * and a single unmark removes every entry for that id.
 */
#include "audio/recording_flags.hpp"

#include <mutex>
#include <set>

namespace velmaris::audio {
namespace {
struct StoppingMeetings {
    std::mutex mutex;
    // std::less<> lets is_meeting_stopping search with a string_view without building a string.
    std::multiset<std::string, std::less<>> ids;
};
StoppingMeetings& stopping() {
    static StoppingMeetings instance;
    return instance;
}
}  // namespace

std::atomic<bool>& is_recording_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

void mark_meeting_stopping(const std::string& meeting_id) {
    auto& s = stopping();
    std::lock_guard lock(s.mutex);
    // Marks add up rather than merge: two marks of one meeting leave two entries.
    s.ids.insert(meeting_id);
}

void unmark_meeting_stopping(const std::string& meeting_id) {
    auto& s = stopping();
    std::lock_guard lock(s.mutex);
    // Erasing by key removes every entry for the id, so one unmark clears all marks.
    s.ids.erase(meeting_id);
}

bool try_mark_meeting_stopping(const std::string& meeting_id) {
    auto& s = stopping();
    std::lock_guard lock(s.mutex);
    if (s.ids.contains(meeting_id)) return false;
    s.ids.insert(meeting_id);
    return true;
}

bool is_meeting_stopping(std::string_view meeting_id) {
    auto& s = stopping();
    std::lock_guard lock(s.mutex);
    return s.ids.find(meeting_id) != s.ids.end();
}

}  // namespace velmaris::audio
