// The meeting list, one meeting's details, the transcript search and the
// deletion of a meeting.
#include "api/commands.hpp"

#include "api/api_records.hpp"
#include "api/api_support.hpp"
#include "core/log.hpp"
#include "database/repositories/meeting.hpp"
#include "database/repositories/meeting_list.hpp"
#include "database/repositories/transcript.hpp"
#include "lib/seams.hpp"

namespace velmaris::api {
namespace {
using database::repositories::MeetingListItem;
using database::repositories::MeetingListRepository;
using database::repositories::MeetingsRepository;
using database::repositories::TranscriptSearchHit;
using database::repositories::TranscriptsRepository;
using framework::Invocation;

// The token flag is read only for the log line; the list itself does not depend on it.
core::Result<std::vector<MeetingListItem>> api_get_meetings(Invocation& inv) {
    const auto token = VEL_TRY(token_flag(inv));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_get_meetings called with auth_token(native) : {}", token);
    auto items = MeetingListRepository::list_meetings(pool);
    if (!items) {
        core::log::error(kTarget, "Error getting meetings: {}", items.error().text());
        return core::fail(db_error(items.error()));
    }
    core::log::info(kTarget, "Successfully got {} meetings", items->size());
    return std::move(*items);
}

// Any repository error comes back prefixed with "Failed to retrieve meeting: ".
core::Result<records::MeetingDetails> api_get_meeting(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto token = VEL_TRY(token_flag(inv));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_get_meeting called(native) for meeting_id: {}, auth_token: {}", meeting_id, token);
    auto details = MeetingsRepository::get_meeting(pool, meeting_id);
    if (!details) {
        core::log::error(kTarget, "Error retrieving meeting {}: {}", meeting_id, details.error().text());
        return core::fail(db_error("Failed to retrieve meeting: ", details.error()));
    }
    core::log::info(kTarget, "Successfully retrieved meeting {}", meeting_id);
    return std::move(*details);
}

// The query goes to the repository as given; this command does not check it for emptiness.
core::Result<std::vector<TranscriptSearchHit>> api_search_transcripts(Invocation& inv) {
    const auto query = VEL_TRY(inv.arg<std::string>("query"));
    const auto token = VEL_TRY(token_flag(inv));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_search_transcripts called with query: '{}', auth_token: {}", query, token);
    auto hits = TranscriptsRepository::search_transcripts(pool, query);
    if (!hits) {
        core::log::error(kTarget, "Error searching transcripts for query '{}': {}", query, hits.error().text());
        return core::fail(db_error("Failed to search transcripts: ", hits.error()));
    }
    core::log::info(kTarget, "Search completed successfully with {} results.", hits->size());
    return std::move(*hits);
}

// A meeting that is recording, or whose recording is being stopped, still
// receives transcript saves; deleting it would lose them.
bool is_being_recorded(const std::string& meeting_id) {
    // Either hook may be unset, and an unset hook counts as "not recording".
    const auto active = shell::seams();
    // Only the meeting that the current recording state names is held back from deletion.
    if (active->get_recording_state && active->get_recording_state().meeting_id == meeting_id) return true;
    return active->meeting_is_stopping && active->meeting_is_stopping(meeting_id);
}

core::Result<MessageStatus> api_delete_meeting(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto token = VEL_TRY(token_flag(inv));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_delete_meeting called for meeting_id(native): {}, auth_token: {}", meeting_id,
                    token);
    // The check runs before any database work, so a meeting being recorded is refused without a
    // query.
    if (is_being_recorded(meeting_id)) {
        core::log::warn(kTarget, "Refused to delete meeting {} while it is being recorded", meeting_id);
        return core::fail("Meeting is being recorded");
    }
    auto deleted = MeetingsRepository::delete_meeting(pool, meeting_id);
    if (!deleted) {
        core::log::error(kTarget, "Error deleting meeting {}: {}", meeting_id, deleted.error().text());
        return core::fail(db_error("Failed to delete meeting: ", deleted.error()));
    }
    // False means that no row was deleted: the id is unknown or the meeting was already gone.
    if (!*deleted) {
        core::log::warn(kTarget, "Meeting not found or already deleted: {}", meeting_id);
        return core::fail(fmt::format("Meeting not found or could not be deleted: {}", meeting_id));
    }
    core::log::info(kTarget, "Successfully deleted meeting {}", meeting_id);
    return MessageStatus{"Meeting deleted successfully", "success"};
}

}  // namespace

// Registration stops at the first attach that fails, and the commands after it stay unregistered.
core::Status attach_library_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("api_get_meetings", api_get_meetings));
    VEL_TRY_STATUS(registry.attach("api_get_meeting", api_get_meeting));
    VEL_TRY_STATUS(registry.attach("api_search_transcripts", api_search_transcripts));
    VEL_TRY_STATUS(registry.attach("api_delete_meeting", api_delete_meeting));
    return core::ok();
}

}  // namespace velmaris::api
