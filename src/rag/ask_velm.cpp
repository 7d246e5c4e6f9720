/*
 * Answers one chat message about a meeting. ask_in_scope loads the model settings and takes a
 * forced intent or classifies the message, refined by whether the current notes are non-blank and
 * by the last assistant reply's type. It then either asks the user to choose or dispatches through
 * act to one handler per intent. Handlers share an AskCall of references to that call's locals.
 * The question, notes and task handlers retrieve chunks sized by their intent's budget and make
 * one model call, while undo reads the latest stored revision. The answer may then be translated.
 */
#include "rag/ask_velm.hpp"

#include <chrono>

#include <fmt/format.h>

#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"
#include "database/repositories/user_preferences.hpp"
#include "lib/language.hpp"
#include "local_ai.hpp"
#include "prompts/catalogue.hpp"
#include "rag/ask_context.hpp"
#include "rag/chunking.hpp"
#include "rag/commands.hpp"
#include "translation/clarify_labels.hpp"
#include "translation/language.hpp"

namespace velmaris::rag {
namespace {

using database::repositories::SettingsRecord;
using records::AskVelmRequest;
using records::AskVelmResponse;

constexpr std::string_view kTarget = "app_lib::rag::ask_velm";
// One client with this total timeout serves the model call and any translation calls of a request.
constexpr auto kClientLimit = std::chrono::seconds(90);
// Shared by the missing-settings failure and the NoProvider model error, so both show the same
// text.
constexpr std::string_view kNoProvider = "No LLM provider configured. Please configure a provider in settings.";

// Every response starts here: the classification's confidence as its string name and its matched
// rules are copied in, so the page sees why the intent was chosen.
AskVelmResponse answer_of(const IntentClassification& c, std::string content, std::string_view type) {
    AskVelmResponse answer;
    answer.content = std::move(content);
    answer.response_type = std::string(type);
    answer.confidence = std::string(as_str(c.confidence));
    answer.matched_rules = c.matched_rules;
    return answer;
}

std::string_view trimmed(std::string_view text) { return core::unicode::trim(text); }

// Everything one request needs once the intent is known.
struct AskCall {
    // References only: an AskCall is built in ask_in_scope and consumed by act before that call's
    // locals go away.
    const database::sql::Pool& pool;
    const AskVelmRequest& request;
    const SettingsRecord& settings;
    const IntentClassification& classification;
    const net::HttpClient& client;
};

// The intent passed in picks the context budget, whose transcript token count sets how many hits
// come back through ask_search_config; a search error becomes its display text.
core::Result<std::vector<SearchResult>> search(const AskCall& call, Intent budget_of) {
    auto hits = search_meeting_chunks(call.pool, call.request.meeting_id, call.request.message,
                                      ask_search_config(context_budget(budget_of)));
    if (!hits) return core::fail(hits.error().display());
    return std::move(*hits);
}

// Model errors are mapped to page text here, so every handler's failure is already what the page
// shows.
core::Result<std::string> model_call(const AskCall& call, std::string_view system, std::string_view user) {
    auto reply = call_llm(call.client, call.settings, system, user);
    if (!reply) return core::fail(user_facing_error(reply.error()));
    return std::move(*reply);
}

core::Result<AskVelmResponse> answer_question(const AskCall& call) {
    const auto hits = VEL_TRY(search(call, Intent::Question));
    // No hits means a fixed reply and no model call; that answer carries no source chunks.
    if (hits.empty())
        return answer_of(call.classification,
                         "I couldn't find relevant information in the transcript for that question.", "question");
    // The question layout uses the user's saved system prompt, or the built-in one when none is
    // stored or it cannot be read.
    const std::string system = load_custom_system_prompt(call.pool);
    const auto reply = VEL_TRY(model_call(
        call, system, question_user_prompt(hits, call.request.conversation_history, call.request.message)));
    auto answer = answer_of(call.classification, std::string(trimmed(reply)), "question");
    answer.source_chunks = source_chunks(hits);
    return answer;
}

core::Result<AskVelmResponse> change_notes(const AskCall& call) {
    const auto& rules = call.classification.matched_rules;
    // A full rewrite is chosen only by this rule name among the classifier's matched rules.
    const bool full_rewrite =
        std::find(rules.begin(), rules.end(), "full_rewrite_with_existing_notes") != rules.end();
    auto transcript = load_meeting_transcript(call.pool, call.request.meeting_id);
    if (!transcript) return core::fail(transcript.error().text());
    const auto budget = context_budget(Intent::NotesModification);
    std::string context;
    // Short transcripts and full rewrites send the transcript itself, and longer ones send search
    // excerpts. For example, a 3000-byte transcript goes in whole, while a 10000-byte one goes as
    // excerpts unless a full rewrite matched. Either way the text is cut to the budget's
    // transcript tokens, at 4 bytes each.
    if (transcript->size() < kWholeTranscriptBytes || full_rewrite) {
        context = truncate_to_tokens(*transcript, budget.transcript_tokens);
    } else {
        const auto hits = VEL_TRY(search(call, Intent::NotesModification));
        context = truncate_to_tokens(format_excerpts(hits), budget.transcript_tokens);
    }
    const auto key = full_rewrite ? prompts::PromptKey::AskVelmNotesRewrite : prompts::PromptKey::AskVelmNotesEdit;
    const auto reply = VEL_TRY(model_call(call, prompts::get_prompt(key, "en"),
                                          notes_user_prompt(call.request.current_notes_markdown, context,
                                                            call.request.conversation_history, call.request.message)));
    auto answer = answer_of(call.classification,
                            full_rewrite ? "I've rewritten the notes based on the transcript."
                                         : "I've updated the notes based on your request.",
                            "notes_modification");
    // The content is a fixed sentence and the notes come back with their fence removed; nothing is
    // written, so applying them is left to the page.
    answer.modified_notes = strip_code_fence(reply);
    answer.is_full_rewrite = full_rewrite;
    return answer;
}

core::Result<AskVelmResponse> draft_task(const AskCall& call) {
    // Unlike questions, a task is drafted even when the search returns no hits.
    const auto hits = VEL_TRY(search(call, Intent::Task));
    const auto reply = VEL_TRY(model_call(call, prompts::get_prompt(prompts::PromptKey::AskVelmTaskCompletion, "en"),
                                          task_user_prompt(call.request.current_notes_markdown, hits,
                                                           call.request.conversation_history, call.request.message)));
    auto answer = answer_of(call.classification, std::string(trimmed(reply)), "task");
    answer.source_chunks = source_chunks(hits);
    return answer;
}

core::Result<AskVelmResponse> undo(const AskCall& call) {
    // Undo always reports high confidence; working on a copy keeps the shared classification
    // unchanged.
    IntentClassification high = call.classification;
    high.confidence = Confidence::High;
    // Takes the newest revision saved before a chat change or a regeneration; revisions with any
    // other reason are never offered.
    auto row = call.pool.fetch_optional(
        "SELECT content, revision\nFROM summary_revisions\n"
        "WHERE meeting_id = ? AND reason IN ('pre_chat_modification', 'pre_regeneration')\n"
        "ORDER BY created_at DESC\nLIMIT 1",
        call.request.meeting_id);
    if (!row) return core::fail(row.error().text());
    if (!*row) return answer_of(high, "There's no previous version to revert to.", "undo");
    auto content = (*row)->get<std::string>(0);
    if (!content) return core::fail(content.error().text());
    if (auto revision = (*row)->get<std::int64_t>(1); !revision) return core::fail(revision.error().text());
    auto parsed = core::parse_json(*content);
    if (!parsed) return core::fail("Failed to parse revision content: " + parsed.error().message);
    std::string markdown;
    // Content that is not an object with a string "markdown" member still yields an answer, with
    // empty notes.
    if (parsed->is_object() && parsed->contains("markdown") && (*parsed)["markdown"].is_string())
        markdown = (*parsed)["markdown"].get<std::string>();
    auto answer = answer_of(high, "I've found the previous version of the notes. You can preview and apply it below.",
                            "undo");
    answer.modified_notes = std::move(markdown);
    return answer;
}

// Clarify, and any value the switch does not list, reach clarify_response after it.
core::Result<AskVelmResponse> act(const AskCall& call, std::string_view app_language) {
    switch (call.classification.intent) {
        case Intent::Question: return answer_question(call);
        case Intent::NotesModification: return change_notes(call);
        case Intent::Task: return draft_task(call);
        case Intent::Undo: return undo(call);
        case Intent::Clarify: break;
    }
    return clarify_response(app_language, call.classification);
}

std::string app_language_now() {
    std::string language = shell::current_language();
    return language.empty() ? std::string("en") : language;
}

core::Result<AskVelmResponse> ask_in_scope(const database::sql::Pool& pool, const AskVelmRequest& request) {
    core::log::info(kTarget, "ask_velm called for meeting_id: {}, message: \"{}\"", request.meeting_id,
                    truncate_to_tokens(request.message, 25));
    auto settings = database::repositories::SettingsRepository::get_model_config(pool);
    if (!settings) return core::fail(settings.error().text());
    // A query error and a missing settings row both fail the request before classification.
    if (!*settings) return core::fail(std::string(kNoProvider));

    // A forced intent skips both the classifier and the refinement step.
    const IntentClassification classification =
        request.forced_intent
            ? forced_classification(*request.forced_intent)
            : refine_with_context(classify(request.message, !trimmed(request.current_notes_markdown).empty()),
                                  request.message, request.last_assistant_response_type);
    std::string rules;
    for (const auto& r : classification.matched_rules) rules += fmt::format("{}\"{}\"", rules.empty() ? "" : ", ", r);
    core::log::info(kTarget, "Intent classified: {} ({}) — rules: [{}]", intent_name(classification.intent),
                    confidence_name(classification.confidence), rules);

    const std::string app_language = app_language_now();
    const bool translate = database::repositories::UserPreferencesRepository::get_translation_layer_enabled(pool);
    // The language is taken from the user's message before any answer exists, so translation can
    // mirror it.
    const auto message_language = translation::detect_language(request.message);
    const net::HttpClient client({.total_timeout = kClientLimit});

    AskVelmResponse answer;
    // Only a low-confidence clarify gets the "Please choose" wording here; any other clarify goes
    // through act and asks the user to be more specific.
    if (classification.intent == Intent::Clarify && classification.confidence == Confidence::Low) {
        answer = answer_of(classification, "I'm not sure what you'd like me to do. Please choose:", "clarify");
        answer.clarify_options = clarify_options(app_language);
    } else {
        // A failing handler returns its error at once, with no translation.
        answer = VEL_TRY(act(AskCall{pool, request, **settings, classification, client}, app_language));
    }
    if (translate) translate_answer(answer, message_language, app_language, **settings, client);
    return answer;
}

}  // namespace

std::vector<records::ClarifyOption> clarify_options(std::string_view app_language) {
    std::vector<records::ClarifyOption> options;
    // The options come in this fixed order; each label is in the app language while its value
    // stays the untranslated intent text.
    for (const auto intent : {Intent::Question, Intent::NotesModification, Intent::Task}) {
        const auto text = intent_text(intent);
        options.push_back({translation::clarify_label(app_language, text), std::string(text)});
    }
    return options;
}

AskVelmResponse clarify_response(std::string_view app_language, const IntentClassification& classification) {
    auto answer = answer_of(classification, "Could you be more specific about what you'd like me to do?", "clarify");
    answer.clarify_options = clarify_options(app_language);
    return answer;
}

std::string user_facing_error(const RagError& error) {
    switch (error.kind) {
        case RagError::NoProvider: return std::string(kNoProvider);
        case RagError::ApiKeyMissing:
            return "API key not configured for " + error.text + ". Please add your API key in settings.";
        case RagError::LlmApi: {
            core::log::error(kTarget, "LLM API error in ask_velm: {}", error.text);
            // Substring checks run in order, so a text containing both "connect" and "401" gets
            // the server-not-running message.
            const auto has = [&](std::string_view part) { return error.text.find(part) != std::string::npos; };
            if (has("connect") || has("Ollama")) return "Ollama server is not running. Please start Ollama first.";
            if (has("401") || has("403")) return "API key is invalid or expired. Please check your settings.";
            if (has("429")) return "Rate limit exceeded. Please try again in a moment.";
            return "Failed to communicate with LLM: " + error.text;
        }
        case RagError::EmptyResponse: return "LLM returned an empty response. Please try again.";
        case RagError::UnsupportedProvider:
            return "Unsupported LLM provider: " + error.text + ". Supported: OpenAI, Anthropic, Ollama, Groq, OpenRouter.";
        case RagError::NoRelevantInformation:
        case RagError::Database:
        // These kinds fall through to the generic text with the error's display form.
        case RagError::Search: break;
    }
    return "An error occurred: " + error.display();
}

core::Result<AskVelmResponse> ask_velm(const database::sql::Pool& pool, const AskVelmRequest& request) {
    // The privacy scope is keyed by the request's meeting id and covers settings, search, the
    // model call and translation.
    return local_ai::run_with_meeting_privacy(pool, request.meeting_id, [&] { return ask_in_scope(pool, request); });
}

}  // namespace velmaris::rag
