/*
 * Registers the summary commands the page invokes: starting a summary run, reading its status,
 * saving edited summaries and their snapshots, fetching the previous revision, and reading and
 * writing a meeting's notes. Each handler reads its named arguments through VEL_TRY before
 * touching the database, gets the connection pool from the app state, calls repository functions
 * and answers a JSON object. Only process_transcript starts background work: it claims the
 * meeting's auto_summary_state, resets the summary process, saves the transcript chunks and hands
 * the job to the launcher on the runtime, answering before any summary exists. get_summary reports
 * the process row that run writes, together with the meeting's title and state.
 */
#include "summary/commands.hpp"

#include <fmt/format.h>

#include "api/api_support.hpp"
#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/uuid.hpp"
#include "database/models.hpp"
#include "database/repositories/meeting.hpp"
#include "database/repositories/summary.hpp"
#include "database/repositories/transcript_chunk.hpp"
#include "database/repositories/user_notes.hpp"
#include "framework/invocation.hpp"
#include "summary/summary_job.hpp"
#include "summary/template_commands.hpp"

namespace velmaris::summary {
namespace {

using core::Json;
using database::DateTimeUtc;
using database::repositories::MeetingsRepository;
using database::repositories::SummaryProcessesRepository;
using database::repositories::TranscriptChunkRepository;
using database::repositories::UserNotesRepository;
using framework::Invocation;

constexpr std::string_view kTarget = "app_lib::summary::commands";

// Builds a JSON object from key/value pairs; when a key repeats, the later value wins.
Json object(std::initializer_list<std::pair<const std::string, Json>> members) {
    Json out = Json::object();
    for (const auto& [key, value] : members) out[key] = value;
    return out;
}

// ------------------------------------------------------------------ start --

core::Result<Json> process_transcript(Invocation& inv) {
    const auto text = VEL_TRY(inv.arg<std::string>("text"));
    const auto model = VEL_TRY(inv.arg<std::string>("model"));
    const auto model_name = VEL_TRY(inv.arg<std::string>("modelName"));
    const auto given_id = VEL_TRY(inv.optional_arg<std::string>("meetingId"));
    // Chunk size and overlap fall back to 40000 and 1000 when not given and are passed on
    // unchanged to save_transcript_data.
    const auto chunk_size = VEL_TRY(inv.optional_arg<std::int32_t>("chunkSize")).value_or(40000);
    const auto overlap = VEL_TRY(inv.optional_arg<std::int32_t>("overlap")).value_or(1000);
    const auto custom_prompt = VEL_TRY(inv.optional_arg<std::string>("customPrompt")).value_or("");
    const auto template_id = VEL_TRY(inv.optional_arg<std::string>("templateId")).value_or("");
    const auto notes = VEL_TRY(inv.arg<std::string>("userNotesMarkdown"));
    (void)VEL_TRY(inv.optional_arg<std::string>("authToken"));
    // Without meetingId a fresh "meeting-<uuid>" id is made; the reply returns it as process_id.
    const std::string meeting_id = given_id ? *given_id : "meeting-" + core::new_uuid_v4();
    core::log::info(kTarget, "api_process_transcript (native) called for meeting_id: {}, model: {}", meeting_id, model);
    const auto pool = VEL_TRY(api::state_pool(inv));

    bool regeneration = false;
    // The state moves to running only from requested, failed or NULL; when that claim fails or the
    // query errors, the current state decides what happens next.
    auto claimed = MeetingsRepository::transition_auto_summary_state(
        pool, meeting_id, {std::string("requested"), std::string("failed"), std::nullopt}, "running");
    if (!claimed || !*claimed) {
        // If this lookup fails, finds no meeting or cannot read the column, current stays none and
        // the last branch runs.
        auto state = pool.fetch_optional("SELECT auto_summary_state FROM meetings WHERE id = ?", meeting_id);
        std::optional<std::string> current;
        if (state && *state) current = (**state).get<std::optional<std::string>>(std::size_t{0}).value_or(std::nullopt);
        // A completed meeting is re-run as a regeneration: the state goes back to running, a
        // failure here ends the command, and the regeneration flag later keeps the existing title.
        if (current == "completed") {
            core::log::info(kTarget, "Allowing regeneration for completed meeting {}", meeting_id);
            auto set = MeetingsRepository::set_auto_summary_state(pool, meeting_id, std::string("running"));
            if (!set) return core::fail(fmt::format("Failed to set state for regeneration: {}", set.error().text()));
            regeneration = true;
        } else if (current == "running") {
            core::log::info(kTarget, "State stuck at 'running' for {}, allowing retry", meeting_id);
        } else {
            core::log::info(kTarget, "Unexpected state {} for {}, proceeding anyway", current.value_or("None"),
                            meeting_id);
            if (auto set = MeetingsRepository::set_auto_summary_state(pool, meeting_id, std::string("running")); !set)
                core::log::warn(kTarget, "Failed to set auto_summary_state to running: {}", set.error().text());
        }
    }
    // The process row is reset before the chunks are saved, and either failure ends the command
    // before any background task starts.
    if (auto reset = SummaryProcessesRepository::create_or_reset(pool, meeting_id); !reset)
        return core::fail(fmt::format("Failed to initialize process: {}", reset.error().text()));
    core::log::info(kTarget, "✓ Summary process initialized for meeting_id: {}", meeting_id);
    if (auto saved = TranscriptChunkRepository::save_transcript_data(pool, meeting_id, text, model, model_name,
                                                                     chunk_size, overlap);
        !saved)
        return core::fail(fmt::format("Failed to save transcript data: {}", saved.error().text()));
    core::log::info(kTarget, "✓ Transcript chunks saved for meeting_id: {}", meeting_id);

    // The regeneration flag travels with the job so the background run knows whether it may
    // replace the title.
    SummaryJobRequest request{meeting_id, text, model, model_name, custom_prompt, template_id, notes, regeneration};
    auto& app = inv.app();
    // The task copies the pool and owns the moved request, while app is captured by reference.
    core::runtime().spawn([&app, pool, request = std::move(request)]() mutable {
        summary_job_launcher()(app, pool, std::move(request));
    });
    core::log::info(kTarget, "🚀 Background task spawned for meeting_id: {}", meeting_id);
    // Answers as soon as the task is spawned; process_id is the meeting id.
    return object({{"message", "Summary generation started"}, {"process_id", meeting_id}});
}

// ----------------------------------------------------------------- status --

Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// RFC 3339 with +00:00 from a stored time stamp; null when NULL.
core::Result<Json> optional_time(const database::sql::Row& row, std::string_view column) {
    auto time = DateTimeUtc::decode_optional(row, column);
    if (!time) return core::fail(time.error().text());
    return *time ? Json((*time)->to_sql_text()) : Json(nullptr);
}

core::Result<Json> get_summary(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    (void)VEL_TRY(inv.optional_arg<std::string>("authToken"));
    core::log::info(kTarget, "api_get_summary (native) called for meeting_id: {}", meeting_id);
    const auto pool = VEL_TRY(api::state_pool(inv));
    // The join with transcript_chunks means a process row only counts when the meeting also has
    // saved chunks; otherwise the idle reply is given.
    auto row = pool.fetch_optional(
        "SELECT p.* FROM summary_processes p JOIN transcript_chunks t ON p.meeting_id = t.meeting_id "
        "WHERE p.meeting_id = ?",
        meeting_id);
    // Logs the failure and wraps its text for the caller.
    auto failed = [&](const std::string& text) -> core::Result<Json> {
        core::log::error(kTarget, "Error retrieving summary for {}: {}", meeting_id, text);
        return core::fail(fmt::format("Failed to retrieve summary: {}", text));
    };
    if (!row) return failed(row.error().text());
    // Null when the meeting cannot be fetched; logged is false for the idle reply so that path
    // stays quiet.
    auto title_of = [&](bool logged) -> Json {
        auto meeting = MeetingsRepository::get_meeting(pool, meeting_id);
        if (meeting) {
            if (logged) core::log::info(kTarget, "Fetched meeting title: {}", meeting->title);
            return meeting->title;
        }
        if (logged) {
            if (meeting.error().kind() == database::sql::ErrorKind::RowNotFound)
                core::log::warn(kTarget, "Meeting not found for meeting_id: {}", meeting_id);
            else
                core::log::error(kTarget, "Failed to fetch meeting title: {}", meeting.error().text());
        }
        return nullptr;
    };
    // A failed state read gives null rather than an error.
    auto state_of = [&](bool logged) -> Json {
        auto state = MeetingsRepository::get_auto_summary_state(pool, meeting_id);
        if (!state) {
            if (logged)
                core::log::warn(kTarget, "Failed to fetch auto_summary_state for {}: {}", meeting_id,
                                state.error().text());
            return nullptr;
        }
        return optional_text(*state);
    };
    Json reply = Json::object();
    // The idle reply has the same keys as a full one, with null times, data and error and revision
    // 1.
    if (!*row) {
        core::log::info(kTarget, "No summary process found for meeting_id: {}", meeting_id);
        reply["status"] = "idle";
        reply["meetingName"] = title_of(false);
        reply["meeting_id"] = meeting_id;
        reply["start"] = nullptr;
        reply["end"] = nullptr;
        reply["data"] = nullptr;
        reply["error"] = nullptr;
        reply["revision"] = 1;
        reply["autoSummaryState"] = state_of(false);
        return reply;
    }
    const auto& r = **row;
    // Every column is read before any is checked, so the first failure in this order is the one
    // reported.
    auto status = r.get<std::string>("status");
    auto error = r.get<std::optional<std::string>>("error");
    auto result = r.get<std::optional<std::string>>("result");
    auto revision = r.get<std::int64_t>("revision");
    auto chunk_count = r.get<std::int64_t>("chunk_count");
    auto processing_time = r.get<double>("processing_time");
    auto metadata = r.get<std::optional<std::string>>("metadata");
    auto created = DateTimeUtc::decode(r, "created_at");
    auto updated = DateTimeUtc::decode(r, "updated_at");
    if (!status) return failed(status.error().text());
    if (!error) return failed(error.error().text());
    if (!result) return failed(result.error().text());
    if (!revision) return failed(revision.error().text());
    if (!chunk_count) return failed(chunk_count.error().text());
    if (!processing_time) return failed(processing_time.error().text());
    if (!metadata) return failed(metadata.error().text());
    if (!created) return failed(created.error().text());
    if (!updated) return failed(updated.error().text());
    // Start and end times are null when the column is NULL; a time that cannot be decoded fails
    // the command.
    auto start = optional_time(r, "start_time");
    if (!start) return failed(start.error().message);
    auto end = optional_time(r, "end_time");
    if (!end) return failed(end.error().message);

    Json data = nullptr;
    // Data is filled only for a completed process with a result; a result that does not parse is
    // logged and data stays null while the status is still returned, and a parsed result has its
    // object keys in ascending order.
    if (*status == "completed" && *result) {
        if (auto parsed = core::parse_json(**result))
            data = Json(core::SortedJson(std::move(*parsed)));
        else
            core::log::error(kTarget, "Failed to parse summary result JSON: {}", parsed.error().message);
    }
    Json name = title_of(true);
    reply["status"] = *status;
    reply["meetingName"] = name;
    reply["meeting_id"] = meeting_id;
    reply["start"] = *start;
    reply["end"] = *end;
    reply["data"] = data;
    reply["error"] = optional_text(*error);
    reply["revision"] = *revision;
    reply["autoSummaryState"] = state_of(true);
    core::log::info(kTarget, "Summary status for {}: {}, has_data: {}, meeting_name: {}", meeting_id, *status,
                    !data.is_null(), name.is_string() ? name.get<std::string>() : std::string("None"));
    return reply;
}

// -------------------------------------------------------------- revisions --

core::Result<Json> save_meeting_summary(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    // Stored compactly with every object's members in ascending key order.
    const Json summary(core::SortedJson(VEL_TRY(inv.arg<Json>("summary"))));
    const auto base_revision = VEL_TRY(inv.arg<std::int64_t>("baseRevision"));
    (void)VEL_TRY(inv.optional_arg<std::string>("authToken"));
    core::log::info(kTarget, "api_save_meeting_summary (native) called for meeting_id: {}, base_revision: {}",
                    meeting_id, base_revision);
    const auto pool = VEL_TRY(api::state_pool(inv));
    // The repository answers the new revision number, which goes back in the reply.
    auto revision = SummaryProcessesRepository::save_summary(pool, meeting_id, summary);
    if (!revision) {
        core::log::error(kTarget, "Failed to save meeting summary for {}: {}", meeting_id, revision.error().text());
        return core::fail(revision.error().text());
    }
    core::log::info(kTarget, "Summary saved successfully for meeting_id: {} (new revision: {})", meeting_id, *revision);
    return object({{"message", "Meeting summary saved successfully"}, {"revision", *revision}});
}

core::Result<Json> save_pre_regeneration_snapshot(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto markdown = VEL_TRY(inv.optional_arg<std::string>("markdown"));
    auto summary_json = VEL_TRY(inv.optional_arg<Json>("summaryJson"));
    // summaryJson is normalised to ascending key order, and a JSON null counts as absent.
    if (summary_json) summary_json = Json(core::SortedJson(std::move(*summary_json)));
    if (summary_json && summary_json->is_null()) summary_json.reset();
    (void)VEL_TRY(inv.optional_arg<std::string>("authToken"));
    core::log::info(kTarget, "api_save_pre_regeneration_snapshot called for meeting_id: {} {}", meeting_id,
                    markdown && summary_json ? "(with editor content)" : "(reading from DB)");
    const auto pool = VEL_TRY(api::state_pool(inv));
    auto saved = SummaryProcessesRepository::save_pre_regeneration_snapshot(pool, meeting_id, markdown, summary_json);
    if (!saved) {
        core::log::error(kTarget, "Failed to save pre-regeneration snapshot for {}: {}", meeting_id,
                         saved.error().text());
        return core::fail(fmt::format("Failed to save snapshot: {}", saved.error().text()));
    }
    core::log::info(kTarget, "Pre-regeneration snapshot saved for meeting_id: {}", meeting_id);
    return object({{"message", "Snapshot saved successfully"}});
}

core::Result<Json> save_pre_chat_snapshot(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    // contentJson is taken here as text and passed on as given, unlike save_user_notes, which
    // takes and sorts a JSON value.
    const auto content = VEL_TRY(inv.arg<std::string>("contentJson"));
    core::log::info(kTarget, "save_pre_chat_modification_snapshot called for meeting_id: {}", meeting_id);
    const auto pool = VEL_TRY(api::state_pool(inv));
    auto saved = SummaryProcessesRepository::save_pre_chat_modification_snapshot(pool, meeting_id, content);
    if (!saved) {
        core::log::error(kTarget, "Failed to save pre-chat-modification snapshot for {}: {}", meeting_id,
                         saved.error().text());
        return core::fail(fmt::format("Failed to save snapshot: {}", saved.error().text()));
    }
    core::log::info(kTarget, "Pre-chat-modification snapshot saved for meeting_id: {}", meeting_id);
    return object({{"message", "Snapshot saved successfully"}});
}

core::Result<Json> previous_revision(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    (void)VEL_TRY(inv.optional_arg<std::string>("authToken"));
    core::log::info(kTarget, "api_get_previous_summary_revision called for meeting_id: {}", meeting_id);
    const auto pool = VEL_TRY(api::state_pool(inv));
    // A database error fails the command; no restorable row answers available: false.
    auto found = SummaryProcessesRepository::get_previous_revision(pool, meeting_id);
    if (!found) {
        core::log::error(kTarget, "Error retrieving restorable snapshot for {}: {}", meeting_id, found.error().text());
        return core::fail(fmt::format("Database error: {}", found.error().text()));
    }
    if (!*found) {
        core::log::info(kTarget, "No restorable snapshot available for meeting_id: {}", meeting_id);
        return object({{"available", false}});
    }
    core::log::info(kTarget, "Found restorable snapshot (revision {}) for meeting_id: {}", (*found)->revision,
                    meeting_id);
    // The snapshot is stored as text and parsed back; a parse failure is an error here, unlike
    // stored notes, which fall back to an empty array.
    auto content = core::parse_json((*found)->content);
    if (!content) {
        core::log::error(kTarget, "Failed to parse pre-regeneration snapshot: {}", content.error().message);
        return core::fail(fmt::format("Failed to parse snapshot content: {}", content.error().message));
    }
    return object({{"available", true}, {"content", *content}, {"revision", (*found)->revision}});
}

// ------------------------------------------------------------------ notes --

core::Result<Json> save_user_notes(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    // The notes document is stored with every object's keys in ascending order.
    const Json content(core::SortedJson(VEL_TRY(inv.arg<Json>("contentJson"))));
    (void)VEL_TRY(inv.optional_arg<std::string>("authToken"));
    core::log::info(kTarget, "api_save_user_notes called for meeting_id: {}", meeting_id);
    const auto pool = VEL_TRY(api::state_pool(inv));
    auto saved = UserNotesRepository::save(pool, meeting_id, content);
    if (!saved) {
        core::log::error(kTarget, "Failed to save user notes for {}: {}", meeting_id, saved.error().text());
        return core::fail(fmt::format("Failed to save user notes: {}", saved.error().text()));
    }
    core::log::info(kTarget, "Saved user notes for meeting {}", meeting_id);
    core::log::info(kTarget, "User notes saved for {}: updated_at={}", meeting_id, *saved);
    // updated_at is the value the repository reports for the save.
    return object({{"updated_at", *saved}});
}

core::Result<Json> get_user_notes(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    (void)VEL_TRY(inv.optional_arg<std::string>("authToken"));
    core::log::info(kTarget, "api_get_user_notes called for meeting_id: {}", meeting_id);
    const auto pool = VEL_TRY(api::state_pool(inv));
    auto notes = UserNotesRepository::get_for_meeting(pool, meeting_id);
    if (!notes) {
        core::log::error(kTarget, "Failed to get user notes for {}: {}", meeting_id, notes.error().text());
        return core::fail(fmt::format("Failed to get user notes: {}", notes.error().text()));
    }
    Json reply = Json::object();
    // exists reflects whether a notes row was found.
    reply["exists"] = notes->has_value();
    if (*notes) {
        auto document = core::parse_json((*notes)->content_json);
        // Stored notes that no longer parse read as an empty array rather than failing the
        // command.
        reply["content_json"] = document ? std::move(*document) : Json::array();
        reply["updated_at"] = (*notes)->updated_at;
    } else {
        reply["content_json"] = nullptr;
        reply["updated_at"] = nullptr;
    }
    core::log::info(kTarget, "User notes for {}: exists={}, updated_at={}", meeting_id, notes->has_value(),
                    api::optional_for_log(*notes ? std::optional<std::string>((*notes)->updated_at) : std::nullopt));
    return reply;
}

}  // namespace

core::Status attach_commands(framework::CommandRegistry& registry) {
    // The first failing attach ends registration, so the commands after it and the template file
    // commands are not attached.
    VEL_TRY_STATUS(registry.attach("api_process_transcript", process_transcript));
    VEL_TRY_STATUS(registry.attach("api_get_summary", get_summary));
    VEL_TRY_STATUS(registry.attach("api_save_meeting_summary", save_meeting_summary));
    VEL_TRY_STATUS(registry.attach("api_save_pre_regeneration_snapshot", save_pre_regeneration_snapshot));
    VEL_TRY_STATUS(registry.attach("save_pre_chat_modification_snapshot", save_pre_chat_snapshot));
    VEL_TRY_STATUS(registry.attach("api_get_previous_summary_revision", previous_revision));
    VEL_TRY_STATUS(registry.attach("api_save_user_notes", save_user_notes));
    VEL_TRY_STATUS(registry.attach("api_get_user_notes", get_user_notes));
    return attach_template_file_commands(registry);
}

}  // namespace velmaris::summary
