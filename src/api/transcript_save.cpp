// api_save_transcript: the finished transcript of a meeting is written in one
// transaction; the flags then decide whether the meeting is finalised and
// whether the summary is requested (ending with `finalization-complete`).
#include "api/api_records.hpp"
#include "api/api_support.hpp"
#include "api/auto_summary.hpp"
#include "api/commands.hpp"
#include "core/log.hpp"
#include "database/models.hpp"
#include "database/repositories/transcript.hpp"
#include "records/lecture_records.hpp"

namespace velmaris::api {
namespace {
using database::DateTimeUtc;
using database::repositories::TranscriptsRepository;
using framework::Invocation;

// Renders an optional number for the debug line: 1.5 becomes `Some(1.5)`, and an absent value
// becomes `None`.
std::string number_for_log(const std::optional<double>& value) {
    return value ? fmt::format("Some({})", *value) : std::string("None");
}

// The event is sent for both outcomes. Only a successful payload's emit is logged: as an error if
// sending failed, otherwise as an info line with the segment count.
void emit_finalization(Invocation& inv, const FinalizationComplete& payload) {
    auto sent = inv.events().emit("finalization-complete", payload);
    if (!payload.success) return;  // a failed emit of the failure event is dropped
    if (!sent)
        core::log::error(kTarget, "Failed to emit finalization-complete: {}", sent.error().message);
    else
        core::log::info(kTarget, "Emitted finalization-complete for meeting_id: {}, transcript_count: {}",
                        payload.meeting_id, payload.transcript_count);
}

// Only a meeting still recording becomes completed; a failure changes nothing and is dropped.
void complete_recording(const database::sql::Pool& pool, const std::string& meeting_id) {
    (void)pool.execute("UPDATE meetings SET status = 'completed', updated_at = ? WHERE id = ? AND status = 'recording'",
                       DateTimeUtc::now(), meeting_id);
}

// Every element is parsed before anything is written, so one malformed segment rejects the whole
// call with nothing saved. After the save, the two flags pick one of three endings. With both set,
// only a recording meeting is completed. With skipSummary alone, the status is left untouched.
// Otherwise the meeting is completed, a summary is requested and a success event is emitted.
core::Status api_save_transcript(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto elements = VEL_TRY(inv.arg<std::vector<core::Json>>("transcripts"));
    // Both flags default to false when absent. `finalize` changes the outcome only when
    // `skipSummary` is also true.
    const auto skip_summary = VEL_TRY(inv.optional_arg<bool>("skipSummary")).value_or(false);
    const auto finalize = VEL_TRY(inv.optional_arg<bool>("finalize")).value_or(false);
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_save_transcript called for meeting_id: {}, transcripts: {}, skip_summary: {}, "
                             "finalize: {}",
                    meeting_id, elements.size(), skip_summary, finalize);
    // The level check avoids pretty-printing the first element when debug output is off.
    if (!elements.empty() && core::log::enabled(core::log::Level::Debug))
        core::log::debug(kTarget, "First transcript data: {}", core::to_pretty_text(elements.front()));

    std::vector<records::TranscriptSegment> segments;
    segments.reserve(elements.size());
    for (const auto& element : elements) {
        auto segment = core::record::from_json<records::TranscriptSegment>(element);
        if (!segment) {
            core::log::error(kTarget, "Failed to parse transcript segments: {}", segment.error().message);
            return core::fail(fmt::format("Invalid transcript data format: {}. Please check the data structure.",
                                          segment.error().message));
        }
        segments.push_back(std::move(*segment));
    }
    if (!segments.empty() && core::log::enabled(core::log::Level::Debug)) {
        const auto& first = segments.front();
        core::log::debug(kTarget, "First parsed segment: text='{}', audio_start_time={}, audio_end_time={}, duration={}",
                         first_characters(first.text, 50), number_for_log(first.audio_start_time),
                         number_for_log(first.audio_end_time), number_for_log(first.duration));
    }

    auto saved = TranscriptsRepository::save_transcripts(pool, meeting_id, segments);
    if (!saved) {
        const auto text = saved.error().text();
        core::log::error(kTarget, "Error saving transcripts for meeting_id '{}': {}", meeting_id, text);
        // A failed save still emits a failure event, with count 0 and the error text, before the
        // error is returned.
        emit_finalization(inv, FinalizationComplete{meeting_id, false, 0, text});
        return core::fail(fmt::format("Failed to save transcripts: {}", text));
    }
    core::log::info(kTarget, "Successfully saved {} transcripts for meeting_id: {}", *saved, meeting_id);

    // A final save with the summary skipped only moves a recording meeting to completed. No
    // summary request and no finalization event follow.
    if (skip_summary && finalize) {
        core::log::info(kTarget,
                        "🏁 Final save with skip_summary=true (cloud edition): transitioning status to 'completed' "
                        "for meeting_id: {}",
                        meeting_id);
        complete_recording(pool, meeting_id);
        return core::ok();
    }
    if (skip_summary) {
        core::log::info(kTarget, "⏸️ Skipping status transition and auto-summary for meeting_id: {} (skip_summary=true)",
                        meeting_id);
        return core::ok();
    }
    // Completion runs before the summary request. The update matches only `status = 'recording'`,
    // so a meeting in any other status is left unchanged.
    complete_recording(pool, meeting_id);
    request_auto_summary(inv.app(), pool, meeting_id);
    // The event carries the number of parsed segments, not the value the repository returned.
    emit_finalization(inv, FinalizationComplete{meeting_id, true, segments.size(), std::nullopt});
    return core::ok();
}

}  // namespace

core::Status attach_save_commands(framework::CommandRegistry& registry) {
    return registry.attach("api_save_transcript", api_save_transcript);
}

}  // namespace velmaris::api
