/*
 * Brings recording control back to idle and clears what blocks a new recording.
 * force_reset_recording_state clears the recording globals, routes transcription back to Local,
 * clears the local-recording flag and emits recording-state-reset. request_force_reset and
 * repair_recording_blockers both end a live recording through stop_live_recording before that
 * reset, so its save runs before the globals are cleared. The repair first takes a snapshot of the
 * flags and lists the meetings still in recording or processing. A dry run returns only that
 * snapshot; otherwise the repair resets and then updates the meetings table.
 */
#include "audio/recording_repair.hpp"

#include "audio/recording_globals.hpp"
#include "audio/recording_stop.hpp"
#include "audio/transcription/router.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "database/models.hpp"
#include "framework/app.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::recording_commands";

// A running recording is ended by its full stop (which saves it) before
// anything resets its globals.
void stop_live_recording(framework::App& app) {
    // The flag is checked here, so with no recording running stop_recording is never called.
    if (!is_recording_flag().load()) return;
    // A failed stop is only logged; the caller's reset still follows.
    if (auto stopped = stop_recording(app, ""); !stopped)
        core::log::error(kTarget, "Stopping the live recording before the reset failed: {}", stopped.error().message);
}

}  // namespace

void force_reset_recording_state(framework::App& app) {
    core::log::info(kTarget, "Force-resetting recording state (diagnostics)");
    clear_recording_globals();
    transcription_router::set_mode(transcription_router::TranscriptionMode::Local);
    local_recording_active().store(false, std::memory_order_relaxed);
    (void)app.events().emit("recording-state-reset", core::Json::object());
    core::log::info(kTarget, "✅ Force-reset complete, recording-state-reset event emitted");
}

void request_force_reset(framework::App& app) {
    // With nothing recording, the reset runs at once on the caller's thread, with no save to wait
    // for.
    if (!is_recording_flag().load()) {
        force_reset_recording_state(app);
        return;
    }
    // The task captures app by reference, so the app must outlive the spawned stop and reset.
    core::runtime().spawn([&app] {
        stop_live_recording(app);
        force_reset_recording_state(app);
    });
}

core::Result<RepairReport> repair_recording_blockers(framework::App& app, const database::sql::Pool& pool, bool dry_run) {
    RepairReport report;
    // The "before" fields are read before any stop or reset, so even a repair run reports the
    // state that was blocking.
    report.capture_active_before = capture_claim_flag().load();
    report.is_recording_before = is_recording_flag().load();
    report.is_paused_before = paused_flag().load();
    report.current_meeting_id_before = current_meeting_id();

    auto rows = pool.fetch_all("SELECT id, title, status FROM meetings WHERE status IN ('recording', 'processing')");
    if (!rows) return core::fail("Failed to query orphan meetings: " + rows.error().text());
    for (const auto& row : *rows) {
        OrphanMeeting orphan;
        auto id = row.get<std::string>("id");
        auto title = row.get<std::optional<std::string>>("title");
        auto status = row.get<std::string>("status");
        // Only the first failing column's error is reported. Title is read as optional, and a null
        // title becomes an empty string on the next line.
        if (!id || !title || !status) return core::fail("Failed to query orphan meetings: " + (!id ? id.error().text() : !title ? title.error().text() : status.error().text()));
        report.orphan_meetings.push_back({std::move(*id), title->value_or(""), std::move(*status)});
    }
    // A dry run returns here, before any stop, reset or database write.
    if (dry_run) return report;

    // Stop before reset, so a live recording is saved instead of being lost when its globals are
    // cleared.
    stop_live_recording(app);
    force_reset_recording_state(app);
    // One timestamp is shared by both updates.
    const auto now = database::DateTimeUtc::now();
    auto interrupted = pool.execute(
        "UPDATE meetings SET status = 'interrupted', updated_at = ? WHERE status IN ('recording', 'processing')", now);
    // If this update fails the summary update is not run, but the reset has already happened.
    if (!interrupted) return core::fail("Failed to finalize orphan meetings: " + interrupted.error().text());
    auto failed = pool.execute(
        "UPDATE meetings SET auto_summary_state = 'failed', updated_at = ? WHERE auto_summary_state IN ('requested', "
        "'running')",
        now);
    if (!failed) return core::fail("Failed to clear stuck summary state: " + failed.error().text());
    // Both updates' counts are summed. For example, two meetings interrupted plus one summary
    // failed gives 3, and a meeting matched by both updates counts once for each.
    report.cleared_count = *interrupted + *failed;
    core::log::info(kTarget,
                    "🔧 repair_recording_blockers(repair): capture_active_before={}, is_recording_before={}, "
                    "is_paused_before={}, current_meeting_id_before={}, orphans={}, cleared={}",
                    report.capture_active_before, report.is_recording_before, report.is_paused_before,
                    debug_form(report.current_meeting_id_before), report.orphan_meetings.size(), report.cleared_count);
    return report;
}

}  // namespace velmaris::audio
