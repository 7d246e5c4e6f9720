/*
 * request_auto_summary moves a meeting's auto_summary_state through conditional transitions. It
 * goes from none or "failed" to "requested", then from "requested" to "running" only once a model
 * and a transcript exist. When the model or transcript is missing it ends as "completed"; when a
 * set-up step fails it ends as "failed". After reaching "running", it resets the summary process
 * row, stores the transcript chunks, gathers the notes Markdown and the template id, and spawns
 * the job launcher on the runtime without waiting for it.
 */
#include "api/auto_summary.hpp"

#include <algorithm>

#include "api/api_support.hpp"
#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/unicode.hpp"
#include "database/repositories/meeting.hpp"
#include "database/repositories/setting.hpp"
#include "database/repositories/summary.hpp"
#include "database/repositories/transcript_chunk.hpp"
#include "database/repositories/user_notes.hpp"
#include "records/notes_markdown.hpp"
#include "records/speaker_labels.hpp"
#include "summary/summary_job.hpp"

namespace velmaris::api {
namespace {
using database::repositories::MeetingsRepository;
using database::repositories::SettingsRepository;
using database::repositories::SummaryProcessesRepository;
using database::repositories::TranscriptChunkRepository;
using database::repositories::UserNotesRepository;

// Passed unchanged to save_transcript_data as the chunk size and overlap.
constexpr std::int32_t kChunkSize = 40000;
constexpr std::int32_t kChunkOverlap = 1000;

// "completed" only from "requested": a job that another caller started in
// the meantime keeps its "running".
void complete_without_job(const database::sql::Pool& pool, const std::string& meeting_id) {
    (void)MeetingsRepository::transition_auto_summary_state(pool, meeting_id, {"requested"}, "completed");
}

// An unconditional write with its result ignored. Because "failed" is an accepted starting state,
// a later request can retry.
void mark_failed(const database::sql::Pool& pool, const std::string& meeting_id) {
    (void)MeetingsRepository::set_auto_summary_state(pool, meeting_id, std::string("failed"));
}

// Returns an empty text when reading fails, when the meeting has no notes row, or when the
// Markdown is only whitespace. Unparseable content_json is treated as an empty block array.
std::string notes_markdown(const database::sql::Pool& pool, const std::string& meeting_id) {
    auto notes = UserNotesRepository::get_for_meeting(pool, meeting_id);
    if (!notes) {
        core::log::warn(kTarget, "⚠️ Failed to read user notes for {}: {}", meeting_id, notes.error().text());
        return {};
    }
    if (!*notes) {
        core::log::info(kTarget, "📝 No user notes found for {}", meeting_id);
        return {};
    }
    auto document = core::parse_json((*notes)->content_json);
    auto markdown = records::blocks_to_markdown(document ? *document : core::Json::array());
    if (core::unicode::trim(markdown).empty()) {
        core::log::info(kTarget, "📝 User notes exist but empty for {}", meeting_id);
        return {};
    }
    core::log::info(kTarget, "📝 Found user notes for {} ({} chars markdown)", meeting_id,
                    character_count(markdown));
    return markdown;
}

}  // namespace

// When the query fails or any row has an unreadable column, the result is no lines, and so an
// empty text. request_auto_summary treats that as nothing to summarize.
std::string meeting_transcript_text(const database::sql::Pool& pool, const std::string& meeting_id) {
    std::vector<records::TranscriptLine> lines;
    if (auto rows = pool.fetch_all(
            "SELECT speaker_id, transcript FROM transcripts WHERE meeting_id = ? ORDER BY audio_start_time ASC",
            meeting_id)) {
        for (const auto& row : *rows) {
            auto speaker = row.get<std::optional<std::string>>("speaker_id");
            auto text = row.get<std::string>("transcript");
            if (!speaker || !text) {
                lines.clear();  // an unreadable row counts as no rows
                break;
            }
            lines.push_back({std::move(*speaker), std::move(*text)});
        }
    }
    // A speaker id that is only whitespace does not count as a speaker.
    const bool any_speaker = std::ranges::any_of(lines, [](const records::TranscriptLine& line) {
        return line.speaker_id && !core::unicode::trim(*line.speaker_id).empty();
    });
    if (any_speaker) {
        std::optional<std::string> stored;
        // A failed query or a missing meeting leaves `stored` empty, and parse_speaker_names
        // receives nullopt.
        if (auto row = pool.fetch_optional("SELECT speaker_names FROM meetings WHERE id = ?", meeting_id);
            row && *row)
            stored = (*row)->get<std::optional<std::string>>("speaker_names").value_or(std::nullopt);
        return records::format_transcript_with_speakers(lines, records::parse_speaker_names(stored));
    }
    // Without speakers, the texts "Hi" and "Bye" become "Hi\n\nBye".
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\n\n";
        text += lines[i].text;
    }
    return text;
}

void request_auto_summary(framework::App& app, const database::sql::Pool& pool, const std::string& meeting_id) {
    auto requested = MeetingsRepository::transition_auto_summary_state(
        pool, meeting_id, {std::nullopt, std::string("failed")}, "requested");
    // Not reaching "requested" is only logged. The run continues, and the requested-to-running
    // transition below is what stops a duplicate job.
    if (!requested || !*requested)
        core::log::info(kTarget, "auto_summary_state not set to 'requested' for {} (already in progress or complete)",
                        meeting_id);

    auto config = SettingsRepository::get_model_config(pool);
    if (!config) {
        core::log::error(kTarget, "Failed to get model config: {}", config.error().text());
        return;
    }
    // With no model config or an empty model name, no job runs and the state becomes "completed".
    if (!*config || (*config)->model.empty()) {
        core::log::info(kTarget, "⚠️ No model configured, setting auto_summary_state to 'completed' for {}",
                        meeting_id);
        complete_without_job(pool, meeting_id);
        return;
    }
    const auto provider = (*config)->provider;
    const auto model = (*config)->model;
    core::log::info(kTarget, "✅ Model configured ({}), checking if should auto-generate for {}", model, meeting_id);

    auto transcript = meeting_transcript_text(pool, meeting_id);
    if (transcript.empty()) {
        core::log::info(kTarget, "No transcript text to summarize for {}", meeting_id);
        complete_without_job(pool, meeting_id);
        return;
    }

    // Only one caller can move "requested" to "running", so at most one caller passes this guard
    // per request.
    auto running = MeetingsRepository::transition_auto_summary_state(pool, meeting_id, {std::string("requested")},
                                                                     "running");
    if (!running || !*running) {
        core::log::info(kTarget, "Generation already in progress or complete for {} (atomic transition failed)",
                        meeting_id);
        return;
    }
    if (auto reset = SummaryProcessesRepository::create_or_reset(pool, meeting_id); !reset) {
        core::log::error(kTarget, "Failed to initialize summary process for {}: {}", meeting_id, reset.error().text());
        mark_failed(pool, meeting_id);
        return;
    }
    if (auto saved = TranscriptChunkRepository::save_transcript_data(pool, meeting_id, transcript, provider, model,
                                                                     kChunkSize, kChunkOverlap);
        !saved) {
        core::log::error(kTarget, "Failed to save transcript chunks: {}", saved.error().text());
        mark_failed(pool, meeting_id);
        return;
    }
    auto notes = notes_markdown(pool, meeting_id);
    // If the read fails or no template is stored, the id is empty; the log shows "default" and the
    // job gets the empty text.
    auto template_id = MeetingsRepository::get_template_id(pool, meeting_id).value_or(std::nullopt).value_or("");
    core::log::info(kTarget, "🚀 Spawning background summary task for {} with model {} (template: {})", meeting_id,
                    model, template_id.empty() ? std::string("default") : template_id);

    summary::SummaryJobRequest request{meeting_id,  std::move(transcript), provider, model, "",
                                       std::move(template_id), std::move(notes), false};
    // `app` is captured by reference and must outlive the detached job. The pool is copied and the
    // request is moved in.
    core::runtime().spawn([&app, pool, request = std::move(request)]() mutable {
        summary::summary_job_launcher()(app, pool, std::move(request));
    });
}

}  // namespace velmaris::api
