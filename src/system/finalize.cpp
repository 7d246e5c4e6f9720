/*
 * Finishes a meeting that has saved transcript segments but no completed save. Transcripts are
 * read first, then audio checkpoints are joined on a best-effort basis, then the summary is
 * requested and the page is notified. Last, the persisted paused state is cleared. The join helper
 * logs every failure and swallows it, so audio problems never stop finalization. Only the
 * transcript query and the clearing of the paused state can make finalize_orphaned_meeting fail.
 */
#include "system/finalize.hpp"

#include "api/auto_summary.hpp"
#include "core/log.hpp"
#include "database/repositories/meeting.hpp"
#include "database/repositories/user_preferences.hpp"
#include "framework/app.hpp"
#include "system/checkpoint_join.hpp"
#include "system/commands.hpp"

namespace velmaris::system {
namespace {
using database::repositories::MeetingsRepository;
using database::repositories::UserPreferencesRepository;

// Returns silently when no joiner is available, when the meeting row is missing or unreadable, or
// when folder_path is NULL or empty. A join error is logged, and a join that yields no file logs
// nothing.
void join_audio(const database::sql::Pool& pool, const std::string& meeting_id) {
    auto join = checkpoint_join();
    if (!join) return;
    auto row = pool.fetch_optional("SELECT folder_path FROM meetings WHERE id = ?", meeting_id);
    if (!row || !*row) return;
    auto folder = (*row)->get<std::optional<std::string>>("folder_path");
    if (!folder || !*folder || (*folder)->empty()) return;
    auto joined = join(**folder);
    if (!joined)
        core::log::error(kTarget, "Failed to join audio checkpoints for {}: {}", meeting_id, joined.error().message);
    else if (*joined)
        core::log::info(kTarget, "Joined audio checkpoints for {} into {}", meeting_id, (*joined)->string());
}

}  // namespace

core::Status finalize_orphaned_meeting(framework::App& app, const database::sql::Pool& pool,
                                       const std::string& meeting_id) {
    core::log::info(kTarget, "Finalizing orphaned meeting: {}", meeting_id);
    auto rows = pool.fetch_all(
        "SELECT speaker_id, transcript, audio_start_time FROM transcripts WHERE meeting_id = ? ORDER BY "
        "audio_start_time",
        meeting_id);
    // A failed query stops here, before any audio join or state change.
    if (!rows) return core::fail("Failed to get transcripts: " + rows.error().text());
    join_audio(pool, meeting_id);

    const auto count = rows->size();
    // With no transcripts, the summary state is forced to completed and its failure is ignored.
    // The paused-state result is then returned and no event is emitted.
    if (count == 0) {
        core::log::info(kTarget, "No transcripts found for orphaned meeting {}, marking as complete", meeting_id);
        (void)MeetingsRepository::set_auto_summary_state(pool, meeting_id, std::string("completed"));
        return UserPreferencesRepository::clear_paused_state(pool);
    }

    // The same request as after a transcript save: requested from none or
    // failed, running only from requested, completed without a model only
    // from requested, so a running job is never overtaken.
    api::request_auto_summary(app, pool, meeting_id);

    core::Json payload = core::Json::object();
    payload["meeting_id"] = meeting_id;
    payload["success"] = true;
    payload["transcript_count"] = count;
    // A failed emit is only logged, and the paused state is still cleared below; with three
    // transcripts the page receives transcript_count 3.
    if (auto sent = app.events().emit("finalization-complete", std::move(payload)); sent)
        core::log::info(kTarget, "Emitted finalization-complete for orphaned meeting_id: {}, transcript_count: {}",
                        meeting_id, count);
    else
        core::log::error(kTarget, "Failed to emit finalization-complete: {}", sent.error().message);

    // A failure here is returned even though the summary request and the event have already gone
    // out.
    VEL_TRY_STATUS(UserPreferencesRepository::clear_paused_state(pool));
    core::log::info(kTarget, "Finalized orphaned meeting: {}", meeting_id);
    return core::ok();
}

}  // namespace velmaris::system
