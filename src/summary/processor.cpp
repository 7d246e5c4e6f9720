/*
 * Produces a meeting's summary markdown through one or more calls of a caller-supplied ModelCall.
 * generate_summary first asks the class repository whether the meeting is a class meeting; if so,
 * one lecture prompt yields markdown plus optional lecture JSON. Otherwise, for the in-process
 * engine with a long transcript, multi_level summarises chunks and combines them. template_stage
 * then loads the named template from the database, builds the system prompt from its skeleton and
 * section instructions, and makes the final call. The pool and call are only borrowed; nothing
 * here keeps state between calls.
 */
#include "summary/processor.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "database/repositories/class.hpp"
#include "database/repositories/template.hpp"
#include "prompts/catalogue.hpp"
#include "summary/templates/format.hpp"
#include "summary/templates/prompt_rendering.hpp"
#include "summary/text_functions.hpp"

namespace velmaris::summary {
namespace {

using prompts::PromptKey;
constexpr std::string_view kTarget = "app_lib::summary::processor";


// The lecture path uses neither chunking nor a template. Notes come first, then the transcript,
// then any custom context. The reply is cleaned before parsing, and chunk_count is fixed at 1.
core::Result<GeneratedSummary> lecture(const ModelCall& call, const GenerationInputs& in) {
    core::log::info(kTarget, "📚 Meeting {} is inside a class folder — using lecture summary template", in.meeting_id);
    std::string user;
    if (!in.user_notes_markdown.empty())
        user += "=== STUDENT NOTES (AUTHORITATIVE CONTEXT) ===\n" + in.user_notes_markdown + "\n=== END STUDENT NOTES ===\n\n";
    user += "<lecture_transcript>\n" + in.text + "\n</lecture_transcript>\n";
    if (!in.custom_prompt.empty()) user += "\n<additional_context>\n" + in.custom_prompt + "\n</additional_context>\n";
    auto reply = VEL_TRY(call(templates::lecture::lecture_summary_prompt(), user));
    auto parsed = templates::lecture::parse_lecture_response(clean_llm_output(reply));
    core::log::info(kTarget, "📚 Lecture summary generated. Markdown length: {}, json_present: {}",
                    parsed.markdown.size(), parsed.lecture_json.has_value());
    return GeneratedSummary{std::move(parsed.markdown), 1, std::move(parsed.lecture_json)};
}

// The text handed to the template stage, and how many chunk summaries went into it (1 when nothing
// was chunked).
struct Condensed {
    std::string content;
    std::size_t chunk_count;
};

core::Result<Condensed> multi_level(const ModelCall& call, const GenerationInputs& in,
                                    std::size_t threshold) {
    // generate_summary keeps threshold at least 301, so the chunk size is at least 1. For example,
    // a threshold of 4000 gives chunks of 3700.
    const auto chunks = chunk_text(in.text, threshold - 300, 100);
    core::log::info(kTarget, "Split transcript into {} chunks", chunks.size());
    const auto system = prompts::get_prompt(PromptKey::ChunkSystem, "en");
    const auto user_template = prompts::get_prompt(PromptKey::ChunkUserTemplate, "en");
    std::vector<std::string> summaries;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        core::log::info(kTarget, "⏲️ Processing chunk {}/{}", i + 1, chunks.size());
        auto reply = call(system,
                         prompts::replace_all(user_template, "{{transcript_chunk}}", chunks[i]));
        // A failed chunk is logged and skipped, so the result may rest on a subset of the
        // transcript. Only all chunks failing is an error.
        if (!reply) {
            core::log::error(kTarget, "⚠️ Failed processing chunk {}/{}: {}", i + 1, chunks.size(),
                             reply.error().message);
            continue;
        }
        core::log::info(kTarget, "✓ Chunk {}/{} processed successfully", i + 1, chunks.size());
        summaries.push_back(std::move(*reply));
    }
    if (summaries.empty())
        return core::fail("Multi-level summarization failed: No chunks were processed successfully.");
    core::log::info(kTarget, "Successfully processed {} out of {} chunks", summaries.size(), chunks.size());
    // A single surviving summary is used directly with no combine call. For example, three chunks
    // with two failures give chunk_count 1.
    if (summaries.size() == 1) return Condensed{std::move(summaries[0]), 1};
    core::log::info(kTarget, "Combining {} chunk summaries into cohesive summary", summaries.size());
    const auto joined = fmt::format("{}", fmt::join(summaries, "\n---\n"));
    const auto combine_system = prompts::get_prompt(PromptKey::CombineSystem, "en");
    const auto combine_user =
        prompts::replace_all(prompts::get_prompt(PromptKey::CombineUserTemplate, "en"), "{{summaries}}", joined);
    // A failed combine call fails the whole generation, unlike a failed chunk.
    auto combined = VEL_TRY(call(combine_system, combine_user));
    return Condensed{std::move(combined), summaries.size()};
}

core::Result<std::string> template_stage(const database::sql::Pool& pool, const ModelCall& call,
                                         const GenerationInputs& in, const std::string& content) {
    // An empty template_id selects "standard_meeting".
    std::string id = in.template_id;
    if (id.empty()) {
        core::log::info(kTarget, "No template_id specified, using default: standard_meeting");
        id = "standard_meeting";
    }
    core::log::info(kTarget, "Generating final markdown report with template: {}", id);
    auto row = database::repositories::TemplateRepository::get_template(pool, id);
    if (!row) return core::fail(fmt::format("Failed to load template '{}': {}", id, row.error().message));
    auto tmpl = templates::deserialize_text(row->content);
    if (!tmpl) return core::fail(fmt::format("Failed to parse template '{}': {}", id, tmpl.error().message));
    const bool builtin = row->is_builtin;
    // The builtin flag shapes both the skeleton and the instructions. For non-builtin templates,
    // the skeleton is also appended to the user prompt further down.
    const auto skeleton = templates::markdown_skeleton(*tmpl, builtin);
    const auto instructions = templates::section_instructions(*tmpl, builtin);
    const auto system = prompts::fill_template_prompt(instructions, skeleton, "en");
    core::log::info(kTarget, "📋 Template '{}' (builtin={}). System prompt length: {} chars", id, builtin, system.size());
    core::log::debug(kTarget, "📋 Template markdown skeleton:\n{}", skeleton);
    core::log::debug(kTarget, "📋 Section instructions:\n{}", instructions);
    std::string user;
    if (!in.user_notes_markdown.empty())
        user += "=== USER NOTES (AUTHORITATIVE CONTEXT) ===\n" + in.user_notes_markdown + "\n=== END USER NOTES ===\n\n";
    user += "<transcript_chunks>\n" + content + "\n</transcript_chunks>\n";
    if (!in.custom_prompt.empty())
        user += "\n\nUser Provided Context:\n\n<user_context>\n" + in.custom_prompt + "\n</user_context>";
    if (!builtin)
        user += "\n\nNow fill in the following template. Keep every heading EXACTLY as shown. Write your content under "
                "each heading.\n\n" +
                skeleton;
    auto reply = VEL_TRY(call(system, user));
    return clean_llm_output(reply);
}

}  // namespace

// The lambda holds the client by reference, so the client must outlive every use of the returned
// ModelCall. The model and key are moved into it. Calls pass no temperature, so generate uses its
// default, and they pass no stop token.
ModelCall provider_call(const net::HttpClient& client, LlmProvider provider, std::string model, std::string api_key) {
    return [&client, provider, model = std::move(model), key = std::move(api_key)](std::string_view system,
                                                                                   std::string_view user) {
        return generate(client, provider, model, key, system, user, std::nullopt);
    };
}

core::Result<GeneratedSummary> generate_summary(const database::sql::Pool& pool, LlmProvider provider,
                                                const ModelCall& call, const GenerationInputs& in) {
    core::log::info(kTarget, "Starting summary generation with provider: {}, model: {}, has_user_notes: {}",
                    provider.display_name(), in.model, !in.user_notes_markdown.empty());
    // A failed class lookup counts as "not a class meeting" and falls through to the template
    // path.
    if (database::repositories::ClassRepository::is_class_meeting(pool, in.meeting_id).value_or(false))
        return lecture(call, in);
    // The floor of 301 keeps multi_level's chunk size, threshold minus 300, at least 1. For
    // example, a token_threshold of 0 becomes 301, giving chunks of size 1.
    const std::size_t threshold = std::max<std::size_t>(in.token_threshold, 301);
    const std::size_t tokens = estimate_tokens(in.text);
    core::log::info(kTarget, "Transcript length: {} tokens", tokens);
    Condensed condensed{in.text, 1};
    // Only the in-process engine is chunked; remote providers always get one pass, however long
    // the text. Token counts equal to the threshold take the multi-level path.
    if (provider.kind() == LlmProvider::StoneWisp && tokens >= threshold) {
        core::log::info(kTarget, "Using multi-level summarization (tokens: {} exceeds threshold: {})", tokens, threshold);
        condensed = VEL_TRY(multi_level(call, in, threshold));
    } else {
        core::log::info(kTarget, "Using single-pass summarization (tokens: {}, threshold: {})", tokens, threshold);
    }
    auto markdown = VEL_TRY(template_stage(pool, call, in, condensed.content));
    core::log::info(kTarget, "Summary generation completed successfully");
    // The template path never yields lecture JSON.
    return GeneratedSummary{std::move(markdown), condensed.chunk_count, std::nullopt};
}

}  // namespace velmaris::summary
