/*
 * Runs the two model jobs over a meeting's transcript and stores the items they find. Both use
 * prepare to get the transcript and model configuration. The extraction job then marks the
 * meeting's extraction row running, asks the model, translates the texts when enabled, swaps the
 * items in through replace_items and records the completed result. The scan instead asks for items
 * missing from a numbered list of existing ones and inserts them. Successful runs emit
 * kExtractedEvent with the stored ids, and both public entry points run inside
 * run_with_meeting_privacy for the meeting.
 */
#include "action_items/service.hpp"

#include "action_items/extractor.hpp"
#include "action_items/model.hpp"
#include "action_items/translation.hpp"
#include "core/log.hpp"
#include "core/record.hpp"
#include "core/unicode.hpp"
#include "database/repositories/action_item.hpp"
#include "database/repositories/user_preferences.hpp"
#include "lib/language.hpp"
#include "records/speaker_labels.hpp"

namespace velmaris::action_items {
namespace {

using database::repositories::ActionItemRepository;
using database::repositories::NewActionItem;
using records::ActionItemExtracted;

constexpr std::string_view kTarget = "app_lib::action_items::service";
// Opens the user message of both jobs; the scan places its exclusion list between this lead and
// the transcript.
constexpr std::string_view kUserLead = "Extract all action items from this meeting transcript:";

// Whitespace-only text counts as blank, so a transcript made only of spaces and newlines is
// treated as missing.
bool blank(std::string_view text) { return core::unicode::trim(text).empty(); }

// The third field is the item's position in the parsed reply (0, 1, 2 and so on), and each
// priority passes through normalise_priority.
std::vector<NewActionItem> rows_of(const std::vector<ActionItemExtracted>& items) {
    std::vector<NewActionItem> rows;
    for (std::size_t i = 0; i < items.size(); ++i)
        rows.push_back({items[i].text, normalise_priority(items[i].priority), static_cast<std::int64_t>(i)});
    return rows;
}

// Members in ascending order, as the page and the stored result expect.
core::Json items_value(const std::vector<NewActionItem>& rows, const std::vector<std::string>* ids) {
    // With ids, entry i takes ids[i], so the id list must be at least as long as rows. With null
    // the entries carry no id, which is the form stored as raw_result.
    core::Json list = core::Json::array();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        core::Json item = core::Json::object();
        if (ids) item["id"] = (*ids)[i];
        item["priority"] = rows[i].priority;
        item["text"] = rows[i].text;
        list.push_back(std::move(item));
    }
    return list;
}

// The payload's count is rows.size(). With log_failure false, as for the scan's empty events,
// neither success nor failure is logged.
void emit_extracted(framework::App& app, const std::string& meeting_id, const std::vector<NewActionItem>& rows,
                    const std::vector<std::string>& ids, bool log_failure) {
    core::Json payload = core::Json::object();
    payload["count"] = rows.size();
    payload["items"] = items_value(rows, &ids);
    payload["meetingId"] = meeting_id;
    auto sent = app.events().emit(kExtractedEvent, std::move(payload));
    if (!sent && log_failure) core::log::error(kTarget, "❌ Failed to emit action-items-extracted: {}", sent.error().message);
    if (sent && log_failure) core::log::info(kTarget, "📣 Emitted action-items-extracted event for meeting {}", meeting_id);
}

// The result the meeting's previous run stored, if any.
std::optional<std::string> previous_result(const database::sql::Pool& pool, const std::string& meeting_id) {
    // A failed query and a meeting with no extraction row both give nothing, so either way there
    // is nothing to replace.
    auto row = ActionItemRepository::get_extraction(pool, meeting_id);
    if (!row || !*row) return std::nullopt;
    return (*row)->raw_result;
}

// The item texts of a stored result.
std::vector<std::string> texts_of(const std::optional<std::string>& result) {
    // Skips anything it cannot read instead of failing: for [{"text":"A"},{"x":1},"B"] it returns
    // only A, and text that is not a JSON array gives an empty list.
    std::vector<std::string> texts;
    if (!result) return texts;
    auto value = core::parse_json(*result);
    if (!value || !value->is_array()) return texts;
    for (const auto& item : *value)
        if (item.is_object() && item.contains("text") && item["text"].is_string())
            texts.push_back(item["text"].get<std::string>());
    return texts;
}

// Returns the items untouched unless the translation preference is on, the current language
// differs from English in its base, and a translator is installed. Only each item's text is
// translated; a failed walk, or a result that no longer reads as the item list, keeps the
// originals.
std::vector<ActionItemExtracted> translate_items(const database::sql::Pool& pool, const std::string& meeting_id,
                                                 std::vector<ActionItemExtracted> items, const ModelConfig& config) {
    const auto target = shell::current_language();
    if (!database::repositories::UserPreferencesRepository::get_translation_layer_enabled(pool)) return items;
    if (same_base_language(target, "en")) return items;
    const auto translator = current_translator();
    if (!translator) return items;
    core::log::info(kTarget, "[Translation] action_items walk engaged for meeting_id={}, target_lang={}, n_items={}",
                    meeting_id, target, items.size());
    auto walked = translator->translate_json_paths(core::record::to_json(items), {"[].text"}, target, config);
    if (!walked) {
        core::log::warn(kTarget, "[Translation] action_items walk failed for {}: {} — keeping originals", meeting_id,
                        walked.error().message);
        return items;
    }
    auto back = core::record::from_json<std::vector<ActionItemExtracted>>(*walked);
    return back ? std::move(*back) : items;
}

struct Prepared {
    std::string transcript;
    ModelConfig config;
};

// Steps shared by both jobs before anything is written: the transcript and
// the model configuration. Nothing when the job ends there.
std::optional<Prepared> prepare(const database::sql::Pool& pool, const std::string& meeting_id,
                                std::string_view no_transcript_tail, std::string_view no_model_phrase) {
    // There are three ways out, each logged: a read error, no usable transcript, or no model
    // configuration. The two phrases only fill in the skip messages.
    auto transcript = load_transcript_text(pool, meeting_id);
    if (!transcript) {
        core::log::error(kTarget, "❌ Failed to read transcript for meeting {}: {}", meeting_id,
                         transcript.error().message);
        return std::nullopt;
    }
    if (!*transcript) {
        core::log::info(kTarget, "📭 No transcript found for meeting {}, {}", meeting_id, no_transcript_tail);
        return std::nullopt;
    }
    auto config = load_llm_config(pool);
    if (!config) {
        core::log::warn(kTarget, "⚠️ No LLM configured, {}: {}", no_model_phrase, config.error().message);
        return std::nullopt;
    }
    return Prepared{std::move(**transcript), std::move(*config)};
}

// Order matters here. The previous result is read before the upsert clears raw_result, and items
// change only after the model reply parses, so a failed run leaves the meeting's items as they
// were. In Add mode replaced stays empty.
void extract_from_meeting(framework::App& app, const database::sql::Pool& pool, const std::string& meeting_id,
                          ExtractionMode mode) {
    core::log::info(kTarget, "🎯 Starting action items extraction for meeting: {}", meeting_id);
    auto prepared = prepare(pool, meeting_id, "skipping action items extraction", "skipping action items extraction");
    if (!prepared) return;
    // Read before the row is reset: which items the last completed run stored.
    const auto previous = previous_result(pool, meeting_id);
    const auto replaced = mode == ExtractionMode::ReplacePrevious ? texts_of(previous) : std::vector<std::string>{};
    // Creates the row, or resets an existing one to running with no error, result or count; on
    // failure the job stops before calling the model.
    if (auto marked = pool.execute(
            "INSERT INTO action_item_extractions (meeting_id, status, created_at, updated_at) "
            "VALUES (?, 'running', datetime('now'), datetime('now')) ON CONFLICT(meeting_id) DO UPDATE SET "
            "status = 'running', error = NULL, raw_result = NULL, item_count = 0, updated_at = datetime('now')",
            meeting_id);
        !marked) {
        core::log::error(kTarget, "❌ Failed to create extraction record: {}", marked.error().text());
        return;
    }
    core::log::info(kTarget, "🔍 Extracting action items (standard) from transcript ({} chars)",
                    prepared->transcript.size());
    // Callers pass log as false when they have already logged their own message, as the insert
    // failure does.
    const auto fail_run = [&](const std::string& error, bool log) {
        if (log) core::log::error(kTarget, "❌ Action items extraction failed for meeting {}: {}", meeting_id, error);
        (void)ActionItemRepository::mark_extraction_failed(pool, meeting_id, error);
        // The last completed run's result stays, so a later re-extraction
        // still knows which items it replaces.
        if (previous)
            (void)pool.execute("UPDATE action_item_extractions SET raw_result = ? WHERE meeting_id = ?", *previous,
                               meeting_id);
    };
    auto reply = generate(prepared->config, system_prompt(SystemPrompt::Extraction),
                          fmt::format("{}\n\n{}", kUserLead, prepared->transcript));
    if (!reply) return fail_run(reply.error().message, true);
    core::log::info(kTarget, "📋 Raw action items response: {}", log_excerpt(*reply));
    auto items = parse_items_response(*reply);
    if (!items) return fail_run(items.error().message, true);
    // An empty reply sends no event; the row is completed with "[]" and a count of 0.
    if (items->empty()) {
        core::log::info(kTarget, "📭 No action items found for meeting {}", meeting_id);
        // A successful run that finds nothing still replaces the previous extraction.
        if (!replaced.empty()) (void)ActionItemRepository::replace_items(pool, meeting_id, replaced, {});
        (void)ActionItemRepository::mark_extraction_completed(pool, meeting_id, "[]", 0);
        return;
    }
    const auto count = static_cast<std::int64_t>(items->size());
    core::log::info(kTarget, "✅ Found {} action items for meeting {}", count, meeting_id);
    // count comes from the parsed reply, before translation. The stored result is built from the
    // translated rows without ids, so texts_of later reads back the translated texts.
    const auto rows = rows_of(translate_items(pool, meeting_id, std::move(*items), prepared->config));
    auto ids = ActionItemRepository::replace_items(pool, meeting_id, replaced, rows);
    if (!ids) {
        core::log::error(kTarget, "❌ Failed to insert action items: {}", ids.error().text());
        return fail_run(fmt::format("Failed to insert items: {}", ids.error().text()), false);
    }
    (void)ActionItemRepository::mark_extraction_completed(pool, meeting_id,
                                                          core::to_compact_text(items_value(rows, nullptr)), count);
    emit_extracted(app, meeting_id, rows, *ids, true);
}

// Unlike the extraction job, it neither marks the row running nor translates. Model failures,
// parse failures and an empty reply still emit an event with count 0, while an insert failure ends
// with only a log line.
void scan_job(framework::App& app, const database::sql::Pool& pool, const std::string& meeting_id,
              const std::vector<std::string>& existing) {
    core::log::info(kTarget, "🔎 Scanning for additional action items for meeting: {} ({} existing)", meeting_id,
                    existing.size());
    auto prepared = prepare(pool, meeting_id, "skipping scan", "skipping scan");
    if (!prepared) return;
    // Existing texts are numbered from 1, one per line: {"A","B"} becomes "1. A\n2. B" after the
    // warning sentence. With no existing items the prompt has no exclusion part.
    std::string exclusion;
    if (!existing.empty()) {
        exclusion =
            "\n\nIMPORTANT: The following action items already exist. Do NOT include any of these or items that are "
            "essentially the same:\n";
        for (std::size_t i = 0; i < existing.size(); ++i)
            exclusion += fmt::format("{}{}. {}", i ? "\n" : "", i + 1, existing[i]);
    }
    const auto empty_event = [&] { emit_extracted(app, meeting_id, {}, {}, false); };
    auto reply = generate(prepared->config, system_prompt(SystemPrompt::Scan),
                          fmt::format("{}{}\n\n{}", kUserLead, exclusion, prepared->transcript));
    if (!reply) {
        core::log::error(kTarget, "❌ Scan failed for meeting {}: {}", meeting_id, reply.error().message);
        return empty_event();
    }
    core::log::info(kTarget, "📋 Scan response: {}", log_excerpt(*reply));
    auto items = parse_items_response(*reply);
    if (!items) {
        core::log::error(kTarget, "❌ Failed to parse scan response: {}", items.error().message);
        return empty_event();
    }
    if (items->empty()) {
        core::log::info(kTarget, "📭 Scan found no additional items for meeting {}", meeting_id);
        return empty_event();
    }
    core::log::info(kTarget, "✅ Scan found {} additional items for meeting {}", items->size(), meeting_id);
    const auto rows = rows_of(*items);
    // No replaced texts are passed, unlike replace_items in the extraction job. The completion
    // call that follows records only the scan's row count, with "[]" as the result.
    auto ids = ActionItemRepository::insert_items(pool, meeting_id, rows);
    if (!ids) {
        core::log::error(kTarget, "❌ Failed to insert scanned items: {}", ids.error().text());
        return;
    }
    (void)ActionItemRepository::mark_extraction_completed(pool, meeting_id, "[]",
                                                          static_cast<std::int64_t>(rows.size()));
    emit_extracted(app, meeting_id, rows, *ids, true);
}

}  // namespace

// Tries three sources in turn. If any row has a non-blank speaker id, the rows are labelled with
// the meeting's stored speaker names and used when that text is not blank. Otherwise the chunk
// text is used when present and not blank, and failing that the row texts are joined by newlines.
// Rows "hi" and "there" with no speakers and no chunk give "hi\nthere"; no rows at all give none.
// Any query or column read error fails the whole call.
core::Result<std::optional<std::string>> load_transcript_text(const database::sql::Pool& pool,
                                                              const std::string& meeting_id) {
    using Answer = std::optional<std::string>;
    auto rows = pool.fetch_all(
        "SELECT speaker_id, transcript FROM transcripts WHERE meeting_id = ? ORDER BY timestamp ASC, id ASC",
        meeting_id);
    if (!rows) return core::fail(core::Error(fmt::format("Failed to query transcripts: {}", rows.error().text())));
    std::vector<records::TranscriptLine> lines;
    bool any_speaker = false;
    for (const auto& row : *rows) {
        auto speaker = row.get<std::optional<std::string>>("speaker_id");
        auto text = row.get<std::string>("transcript");
        if (!speaker || !text)
            return core::fail(core::Error(fmt::format("Failed to query transcripts: {}",
                                                      (!speaker ? speaker.error() : text.error()).text())));
        any_speaker = any_speaker || (*speaker && !blank(**speaker));
        lines.push_back({std::move(*speaker), std::move(*text)});
    }
    if (any_speaker) {
        auto names_row = pool.fetch_optional("SELECT speaker_names FROM meetings WHERE id = ?", meeting_id);
        if (!names_row)
            return core::fail(core::Error(fmt::format("Failed to query speaker_names: {}", names_row.error().text())));
        std::optional<std::string> stored;
        // A missing meeting row or an unreadable column leaves stored empty, and labelling still
        // runs with whatever parse_speaker_names makes of no value.
        if (*names_row) {
            auto value = (*names_row)->get<std::optional<std::string>>("speaker_names");
            if (value) stored = std::move(*value);
        }
        auto labelled = records::format_transcript_with_speakers(lines, records::parse_speaker_names(stored));
        if (!blank(labelled)) {
            core::log::info(kTarget, "📝 Using speaker-labeled transcript for meeting {} ({} segments)", meeting_id,
                            lines.size());
            return Answer(std::move(labelled));
        }
    }
    auto chunk = pool.fetch_optional("SELECT transcript_text FROM transcript_chunks WHERE meeting_id = ?", meeting_id);
    if (!chunk) return core::fail(core::Error(fmt::format("Failed to query transcript_chunks: {}", chunk.error().text())));
    if (*chunk) {
        auto text = (*chunk)->get<std::optional<std::string>>("transcript_text");
        if (text && *text && !blank(**text)) return Answer(std::move(**text));
    }
    core::log::info(kTarget, "📝 No transcript_chunks entry for meeting {}, falling back to transcripts table",
                    meeting_id);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i].text;
    if (blank(joined)) return Answer();
    return Answer(std::move(joined));
}

// The lambda captures by reference, which relies on run_with_meeting_privacy calling it before
// returning, as the header's calling-thread rule says.
void run_extraction_job(framework::App& app, const database::sql::Pool& pool, const std::string& meeting_id,
                        ExtractionMode mode) {
    run_with_meeting_privacy(pool, meeting_id, [&] { extract_from_meeting(app, pool, meeting_id, mode); });
}

void scan_additional_items(framework::App& app, const database::sql::Pool& pool, const std::string& meeting_id,
                           const std::vector<std::string>& existing_texts) {
    run_with_meeting_privacy(pool, meeting_id, [&] { scan_job(app, pool, meeting_id, existing_texts); });
}

}  // namespace velmaris::action_items
