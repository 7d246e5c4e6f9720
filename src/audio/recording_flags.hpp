// The process-wide flags of the recording control that other parts read:
// whether a recording runs, and which meetings are being stopped.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace velmaris::audio {

// Set while a recording runs, cleared at its stop.
std::atomic<bool>& is_recording_flag();

// The stop of a meeting marks it for the stop's whole length.
void mark_meeting_stopping(const std::string& meeting_id);
// Marks the meeting unless it is marked already; false when it was.
bool try_mark_meeting_stopping(const std::string& meeting_id);
// Removes every mark of the meeting.
void unmark_meeting_stopping(const std::string& meeting_id);
bool is_meeting_stopping(std::string_view meeting_id);

}  // namespace velmaris::audio
