// Bringing recording control back to a clean idle state: the force reset of
// the recording globals and the repair, which reports what blocks a new
// recording and (unless asked for a dry run) resets, marks meetings left
// recording or processing "interrupted" and fails stuck automatic
// summaries. A live recording is stopped and saved first, never dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"
#include "core/result.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::audio {

struct OrphanMeeting {
    std::string id;
    std::string title;
    std::string status;
};

struct RepairReport {
    bool capture_active_before = false;
    bool is_recording_before = false;
    bool is_paused_before = false;
    std::optional<std::string> current_meeting_id_before;
    std::vector<OrphanMeeting> orphan_meetings;
    std::uint64_t cleared_count = 0;
};

// Globals to idle, route Local, `recording-state-reset`.
void force_reset_recording_state(framework::App& app);
// The force reset for the page: a live recording is stopped and saved first,
// on the runtime, so the dispatcher is never held up by the save.
void request_force_reset(framework::App& app);

core::Result<RepairReport> repair_recording_blockers(framework::App& app, const database::sql::Pool& pool, bool dry_run);

}  // namespace velmaris::audio

VEL_DESCRIBE_RECORD(velmaris::audio::OrphanMeeting, "OrphanMeeting", required("id", &S::id),
                    required("title", &S::title), required("status", &S::status));
VEL_DESCRIBE_RECORD(velmaris::audio::RepairReport, "RepairReport",
                    required("capture_active_before", &S::capture_active_before),
                    required("is_recording_before", &S::is_recording_before),
                    required("is_paused_before", &S::is_paused_before),
                    optional("current_meeting_id_before", &S::current_meeting_id_before),
                    required("orphan_meetings", &S::orphan_meetings), required("cleared_count", &S::cleared_count));
