// The product-analytics report of a finished recording (`meeting_ended`):
// the figures the stop read from the recording, completed with the
// transcription and summary configuration and the kinds of the two devices.
// Sent from a detached task; its outcome is only logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/analytics.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::audio {

struct MeetingEndFigures {
    std::optional<double> total_duration;
    double active_duration = 0;
    double pause_duration = 0;
    std::uint64_t chunks_processed = 0;
    std::uint64_t transcript_segments = 0;
    bool had_fatal_error = false;
    std::optional<std::string> microphone_name;
    std::optional<std::string> system_name;
};

// The report as sent; "unknown" where a configuration cannot be read.
analytics::MeetingEndedReport build_meeting_end_report(framework::App& app, const MeetingEndFigures& figures);
void track_meeting_end_analytics(framework::App& app, const MeetingEndFigures& figures);
void spawn_meeting_end_analytics(framework::App& app, MeetingEndFigures figures);

}  // namespace velmaris::audio
