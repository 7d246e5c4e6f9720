/*
 * Runs one meeting's summary job in the background. A non-private meeting is first offered to the
 * cloud summarizer. Otherwise, or when the cloud declines or fails while the cloud route is not
 * active, the provider is resolved, the notes are generated, the AI title is split off, the text
 * may be translated, and the result document is stored. Every outcome goes through the run token
 * taken when the job began, so only the meeting's newest run stores, marks failed or announces.
 */
#include "summary/service.hpp"

#include <chrono>

#include <fmt/format.h>

#include "core/log.hpp"
#include "database/models.hpp"
#include "database/repositories/meeting.hpp"
#include "database/repositories/setting.hpp"
#include "database/repositories/summary.hpp"
#include "database/repositories/user_preferences.hpp"
#include "framework/app.hpp"
#include "lib/language.hpp"
#include "local_ai.hpp"
#include "notifications/manager.hpp"
#include "notifications/notification.hpp"
#include "summary/cloud_summary.hpp"
#include "summary/processor.hpp"
#include "summary/text_functions.hpp"
#include "translation/translation.hpp"

namespace velmaris::summary {
namespace {

using core::Json;
using database::DateTimeUtc;
using database::repositories::MeetingsRepository;
using database::repositories::SettingsRepository;
using database::repositories::SummaryProcessesRepository;

constexpr std::string_view kTarget = "app_lib::summary::service";

// Builds the stored result from the markdown passed in, which is the title-stripped, possibly
// translated text rather than generated.markdown. meeting_name is null when no AI title was found.
Json result_document(const GeneratedSummary& generated, const std::string& markdown,
                     const std::optional<std::string>& title) {
    core::SortedJson doc = core::SortedJson::object();
    doc["generated_at"] = DateTimeUtc::now().to_sql_text();
    doc["lecture_summary_json"] = generated.lecture_json
                                      ? core::SortedJson(templates::lecture::write_lecture_json(*generated.lecture_json))
                                      : core::SortedJson(nullptr);
    doc["markdown"] = markdown;
    doc["meeting_name"] = title ? core::SortedJson(*title) : core::SortedJson(nullptr);
    // The lecture record's presence alone picks the label, so a lecture reply without a readable
    // JSON block is labelled meeting.
    doc["template"] = generated.lecture_json ? "lecture" : "meeting";
    return Json(doc);
}

// The lecture record's translated members, in this order; readings stay as written.
const std::vector<std::string> kLectureTranslationPaths{
    "title",
    "topic",
    "key_concepts[].term",
    "key_concepts[].explanation",
    "definitions[].term",
    "definitions[].definition",
    "examples_given[]",
    "homework_assignments[].description",
    "homework_assignments[].due_date_hint",
    "exam_topics_mentioned[]",
    "questions_to_review[]"};

// Brings the finished notes (and a lecture record) into the interface
// language when the user switched the translation layer on; every failure
// keeps the text as generated.
void translate_result(const database::sql::Pool& pool, const net::HttpClient& client, LlmProvider provider,
                      const std::string& model, const std::string& api_key, const std::string& meeting_id,
                      std::string& markdown, GeneratedSummary& generated) {
    // An empty interface language counts as English, which then ends the function at the next
    // check like any English variant.
    std::string target = shell::current_language();
    if (target.empty()) target = "en";
    if (!database::repositories::UserPreferencesRepository::get_translation_layer_enabled(pool) ||
        translation::same_base_language(target, "en"))
        return;
    core::log::info(kTarget, "[Translation] layer engaged for meeting_id={}, target_lang={}", meeting_id, target);
    if (auto translated = translation::translate_markdown(client, provider, model, api_key, markdown, target))
        markdown = std::move(*translated);
    else
        core::log::warn(kTarget, "[Translation] markdown translation failed for {}: {} — keeping original", meeting_id,
                        translated.error().message);
    // The record is translated separately, as a JSON value walked along kLectureTranslationPaths.
    // If the walk fails, or its output no longer reads as a lecture record, the original record
    // stays while the markdown may already be translated.
    if (!generated.lecture_json) return;
    const auto value = templates::lecture::write_lecture_json(*generated.lecture_json);
    auto walked =
        translation::translate_json_paths(value, client, provider, model, api_key, kLectureTranslationPaths, target);
    if (!walked) {
        core::log::warn(kTarget, "[Translation] lecture_summary_json walk failed for {}: {} — keeping original",
                        meeting_id, walked.error().message);
        return;
    }
    if (auto record = templates::lecture::read_lecture_json(*walked)) generated.lecture_json = std::move(*record);
}

void announce(framework::App& app, const std::string& meeting_id, const std::optional<std::string>& title) {
    auto notification = notifications::notes_ready_notification(title);
    notification.action_url = "/meeting-details?id=" + meeting_id;
    // Without a notification manager the notification is skipped, but the event is still emitted.
    if (auto manager = notifications::current_manager(app)) {
        if (auto sent = manager->send_notification(std::move(notification)); !sent)
            core::log::warn(kTarget, "Failed to show notes-ready notification: {}", sent.error().message);
    }
    Json payload = Json::object();
    payload["meeting_id"] = meeting_id;
    if (auto emitted = app.events().emit("action-items-extraction-ready", payload); !emitted)
        core::log::warn(kTarget, "Failed to emit action-items-extraction-ready: {}", emitted.error().message);
}

// Only the newest run marks the process failed; a superseded run just logs its error.
void fail_run(const database::sql::Pool& pool, const RunToken& token, const std::string& error) {
    if (!write_if_newest(token, [&] { mark_process_failed(pool, token.meeting_id, error); }))
        core::log::info(kTarget, "A newer summary run of {} is under way; its failure here is not recorded: {}",
                        token.meeting_id, error);
}

void run_background_processing(framework::App& app, const database::sql::Pool& pool, const SummaryJobRequest& job,
                               const RunToken& token) {
    const auto started = std::chrono::steady_clock::now();
    const auto& id = job.meeting_id;
    core::log::info(kTarget, "🚀 Starting background processing for meeting_id: {}", id);

    auto meeting = MeetingsRepository::get_meeting(pool, id);
    // A meeting that cannot be read is treated like a private one and goes straight to local
    // generation.
    if (meeting && !meeting->is_private) {
        core::log::info(kTarget, "☁️ Meeting {} is non-private — attempting cloud summarization.", id);
        auto cloud = cloud_summarize(app, pool, job, token);
        // A cloud result of true means the cloud path handled the run itself; false means it was
        // not available.
        if (cloud && *cloud) return;
        if (cloud)
            core::log::info(kTarget, "☁️ Cloud summarization not available for {}.", id);
        else
            core::log::warn(kTarget, "☁️ Cloud summarization failed for {}: {}.", id, cloud.error().message);
        // While the cloud route is active, a non-private meeting does not fall back to local
        // generation; it fails with this user-facing message instead.
        if (local_ai::CLOUD_ROUTE_ACTIVE.load())
            return fail_run(pool, token, "The cloud summary is unavailable right now. Please try again.");
    }

    auto provider = LlmProvider::from_id(job.provider);
    if (!provider) return fail_run(pool, token, provider.error().message);
    auto key = SettingsRepository::get_api_key(pool, job.provider);
    if (!key) return fail_run(pool, token, fmt::format("Failed to retrieve api key for {} : {}", job.provider, key.error().text()));
    // An absent stored key becomes empty, which only the StoneWisp provider accepts.
    std::string api_key = key->value_or("");
    if (api_key.empty() && provider->kind() != LlmProvider::StoneWisp)
        return fail_run(pool, token, fmt::format("Api key not found for {}", job.provider));

    const net::HttpClient client;
    // The token threshold is 4000 for StoneWisp and 100000 for every other provider.
    GenerationInputs inputs{job.model,         job.transcript, job.custom_prompt, job.template_id,
                            job.notes_markdown, id,
                            provider->kind() == LlmProvider::StoneWisp ? std::size_t{4000} : std::size_t{100000}};
    auto generated = generate_summary(pool, *provider, provider_call(client, *provider, job.model, api_key), inputs);
    if (!generated) return fail_run(pool, token, generated.error().message);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Either a nonzero chunk count or non-empty markdown counts as content; only both missing is a
    // failure.
    if (generated->chunk_count == 0 && generated->markdown.empty())
        return fail_run(pool, token, "Summary generation failed: No content was processed.");
    core::log::info(kTarget, "✓ Successfully processed {} chunks for meeting_id: {}. Duration: {:.2f}s",
                    generated->chunk_count, id, seconds);
    core::log::debug(kTarget, "final markdown is {}", generated->markdown);

    // The title is read from the untranslated markdown and its heading stripped before
    // translation, so the translated text never carries it.
    const auto title = extract_ai_title(generated->markdown);
    std::string markdown = generated->markdown;
    if (title) {
        core::log::info(kTarget, "✂️ Stripping title from final_markdown");
        markdown = strip_title_heading(markdown);
    }
    translate_result(pool, client, *provider, job.model, api_key, id, markdown, *generated);
    const Json document = result_document(*generated, markdown, title);

    std::optional<std::string> store_error;
    // Title, completed row and auto_summary_state are written in one lock hold, so a newer run
    // starting now waits and then supersedes this one. A failed mark_completed is carried out in
    // store_error, since the lambda cannot return it, and it skips the state change.
    const bool newest = write_if_newest(token, [&] {
        // The title is applied before the row is stored, so it remains even if storing then fails.
        if (title) apply_ai_title(pool, id, *title, job.regenerate, true);
        auto stored = SummaryProcessesRepository::mark_completed(pool, id, document,
                                                                 static_cast<std::int64_t>(generated->chunk_count), seconds);
        if (!stored) {
            store_error = stored.error().text();
            return;
        }
        core::log::info(kTarget, "💾 Summary saved successfully for meeting_id: {}", id);
        if (auto state = MeetingsRepository::set_auto_summary_state(pool, id, std::string("completed")); !state)
            core::log::error(kTarget, "⚠️ Failed to set auto_summary_state to completed for {}: {}", id,
                             state.error().text());
    });
    if (!newest) {
        core::log::info(kTarget, "A newer summary run of {} is under way; this run's notes are dropped", id);
        return;
    }
    // A storage failure is only logged; the run is not marked failed and nothing is announced.
    if (store_error) {
        core::log::error(kTarget, "⚠️ Failed to save completed process for {}: {}", id, *store_error);
        return;
    }
    // Announcing happens after the lock is released, and only for the newest run whose row was
    // stored.
    announce(app, id, title);
}

}  // namespace

// Called directly this writes unconditionally; within this file it is reached through fail_run, so
// only the newest run records a failure. Both updates are attempted, and each failure is only
// logged.
void mark_process_failed(const database::sql::Pool& pool, const std::string& meeting_id, const std::string& error) {
    core::log::error(kTarget, "❌ Processing failed for meeting_id {}: {}", meeting_id, error);
    const auto now = DateTimeUtc::now();
    if (auto updated = pool.execute(
            "UPDATE summary_processes SET status = 'failed', error = ?, updated_at = ?, end_time = ? WHERE meeting_id = ?",
            error, now, now, meeting_id);
        !updated)
        core::log::error(kTarget, "⚠️ Failed to update DB status to failed for {}: {}", meeting_id,
                         updated.error().text());
    if (auto state = MeetingsRepository::set_auto_summary_state(pool, meeting_id, std::string("failed")); !state)
        core::log::error(kTarget, "⚠️ Failed to set auto_summary_state to failed for {}: {}", meeting_id,
                         state.error().text());
}

void process_meeting_summary(framework::App& app, database::sql::Pool pool, SummaryJobRequest request) {
    // The token is taken before the privacy scope is entered, so a later call for the same meeting
    // supersedes this one even while it is still waiting or generating.
    const auto token = begin_run(request.meeting_id);
    local_ai::run_with_meeting_privacy(pool, request.meeting_id,
                                       [&] { run_background_processing(app, pool, request, token); });
}

}  // namespace velmaris::summary
