// Single-attribute edits of a meeting (title, template, transcription mode),
// a segment's cleaned text, and the meeting's speaker names.
#include "api/api_records.hpp"
#include "api/api_support.hpp"
#include "api/commands.hpp"
#include "core/log.hpp"
#include "database/models.hpp"
#include "database/repositories/meeting.hpp"
#include "database/repositories/transcript.hpp"

namespace velmaris::api {
namespace {
using database::DateTimeUtc;
using database::repositories::MeetingsRepository;
using database::repositories::TranscriptsRepository;
using framework::Invocation;

// Sets the title, raises title_user_set and stamps updated_at with the current UTC time, all in
// one UPDATE.
core::Result<MessageOnly> api_save_meeting_title(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto title = VEL_TRY(inv.arg<std::string>("title"));
    const auto token = VEL_TRY(token_flag(inv));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_save_meeting_title called for meeting_id: {}, auth_token: {}", meeting_id, token);
    auto changed = pool.execute("UPDATE meetings SET title = ?, title_user_set = TRUE, updated_at = ? WHERE id = ?",
                                title, DateTimeUtc::now(), meeting_id);
    if (!changed) {
        core::log::error(kTarget, "Failed to update meeting {}", changed.error().text());
        return core::fail(db_error("Failed to update meeting: ", changed.error()));
    }
    // execute answers with the number of rows changed, so 0 means that the id matched no meeting;
    // this is reported as an error and logged.
    if (*changed == 0) {
        const auto text = fmt::format("No meeting found with id {}", meeting_id);
        core::log::error(kTarget, "{}", text);
        return core::fail(text);
    }
    core::log::info(kTarget, "Successfully saved meeting title (user-set flag enabled)");
    return MessageOnly{"Meeting title saved successfully"};
}

// Only a database error fails the command; the repository's success value is not inspected.
core::Status set_meeting_template(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto template_id = VEL_TRY(inv.arg<std::string>("templateId"));
    const auto pool = VEL_TRY(state_pool(inv));
    if (auto set = MeetingsRepository::update_template_id(pool, meeting_id, template_id); !set)
        return core::fail(db_error("Failed to set meeting template: ", set.error()));
    return core::ok();
}

// A meeting without a template answers with an empty optional rather than an error.
core::Result<std::optional<std::string>> get_meeting_template(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto pool = VEL_TRY(state_pool(inv));
    auto template_id = MeetingsRepository::get_template_id(pool, meeting_id);
    if (!template_id) return core::fail(db_error("Failed to get meeting template: ", template_id.error()));
    return std::move(*template_id);
}

core::Status set_meeting_transcription_mode(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto mode = VEL_TRY(inv.arg<std::string>("mode"));
    const auto pool = VEL_TRY(state_pool(inv));
    if (auto set = MeetingsRepository::set_transcription_mode(pool, meeting_id, mode); !set)
        return core::fail(db_error("Failed to set transcription mode: ", set.error()));
    return core::ok();
}

// The repository's boolean answer is passed back to the page unchanged.
core::Result<bool> api_update_transcript_cleaned_text(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto sequence_id = VEL_TRY(inv.arg<std::int64_t>("sequenceId"));
    const auto cleaned_text = VEL_TRY(inv.arg<std::string>("cleanedText"));
    const auto pool = VEL_TRY(state_pool(inv));
    auto changed = TranscriptsRepository::update_cleaned_text(pool, meeting_id, sequence_id, cleaned_text);
    if (!changed) {
        core::log::error(kTarget, "Failed to update cleaned_text for meeting {} seq {}: {}", meeting_id, sequence_id,
                         changed.error().text());
        return core::fail(db_error(changed.error()));
    }
    return *changed;
}

// Names that were never stored come back as JSON null instead of an error.
core::Result<core::Json> api_get_speaker_names(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto pool = VEL_TRY(state_pool(inv));
    auto names = MeetingsRepository::get_speaker_names(pool, meeting_id);
    if (!names) {
        core::log::error(kTarget, "Failed to get speaker names for {}: {}", meeting_id, names.error().text());
        return core::fail(db_error("Failed to get speaker names: ", names.error()));
    }
    return names->value_or(core::Json(nullptr));
}

core::Result<core::Json> api_set_speaker_names(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto updates = VEL_TRY(inv.arg<core::Json>("speakerNames"));
    const auto pool = VEL_TRY(state_pool(inv));
    // The shape is checked before the database is touched, so an array such as ["A"] or a bare
    // string is refused here.
    if (!updates.is_object()) return core::fail("speaker_names must be a JSON object of {label: name|null}");
    // The updates are merged into the stored names, following the {label: name|null} form in the
    // message above, and the merged result is returned as a whole.
    auto merged = MeetingsRepository::merge_speaker_names(pool, meeting_id, updates);
    if (!merged) {
        // A missing meeting gives "Meeting not found: <id>" without an error log; other database
        // errors are logged and prefixed.
        if (merged.error().kind() == database::sql::ErrorKind::RowNotFound)
            return core::fail(fmt::format("Meeting not found: {}", meeting_id));
        core::log::error(kTarget, "Failed to set speaker names for {}: {}", meeting_id, merged.error().text());
        return core::fail(db_error("Failed to set speaker names: ", merged.error()));
    }
    // updates.size() counts the keys of the request's object, not the names stored after the
    // merge.
    core::log::info(kTarget, "api_set_speaker_names: merged {} update(s) for meeting {}", updates.size(), meeting_id);
    return std::move(*merged);
}

}  // namespace

// Registration stops at the first attach that fails, and the commands after it stay unregistered.
core::Status attach_edit_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("api_save_meeting_title", api_save_meeting_title));
    VEL_TRY_STATUS(registry.attach("set_meeting_template", set_meeting_template));
    VEL_TRY_STATUS(registry.attach("get_meeting_template", get_meeting_template));
    VEL_TRY_STATUS(registry.attach("set_meeting_transcription_mode", set_meeting_transcription_mode));
    VEL_TRY_STATUS(registry.attach("api_update_transcript_cleaned_text", api_update_transcript_cleaned_text));
    VEL_TRY_STATUS(registry.attach("api_get_speaker_names", api_get_speaker_names));
    VEL_TRY_STATUS(registry.attach("api_set_speaker_names", api_set_speaker_names));
    return core::ok();
}

}  // namespace velmaris::api
