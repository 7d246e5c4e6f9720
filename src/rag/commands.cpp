/*
 * Registers the indexing, prompt and chat commands the page calls. Each command reads its named
 * arguments from the Invocation, gets the database pool from app state, calls the chunking,
 * embedding, search or ask code, and turns failures into page text. Embedding and question
 * answering run inside local_ai::run_with_meeting_privacy for the meeting, while chunking runs
 * outside it. The custom RAG system prompt is kept in user_preferences under one key, with the
 * built-in prompt used when that row is absent or unreadable.
 */
#include "rag/commands.hpp"

#include "api/api_support.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"
#include "local_ai.hpp"
#include "prompts/catalogue.hpp"
#include "rag/ask_velm.hpp"
#include "rag/chunking.hpp"
#include "rag/embeddings.hpp"
#include "rag/pipeline.hpp"
#include "rag/search.hpp"

namespace velmaris::rag {
namespace {

using framework::Invocation;

constexpr std::string_view kTarget = "app_lib::rag::commands";

// Every meeting command reads its id from the "meetingId" argument.
core::Result<std::string> meeting_arg(Invocation& inv) { return inv.arg<std::string>("meetingId"); }

EmbeddingResult<EmbeddingStats> embed_in_scope(const database::sql::Pool& pool, const std::string& meeting_id) {
    // Embedding runs inside the meeting's privacy scope, for the embed and reindex commands alike.
    return local_ai::run_with_meeting_privacy(pool, meeting_id, [&] { return embed_meeting(pool, meeting_id); });
}

core::Result<records::ChunkResult> chunk_command(Invocation& inv) {
    const auto meeting_id = VEL_TRY(meeting_arg(inv));
    const auto pool = VEL_TRY(api::state_pool(inv));
    core::log::info(kTarget, "RAG command: chunk_meeting for meeting_id: {}", meeting_id);
    auto written = chunk_meeting(pool, meeting_id);
    if (!written) return core::fail(api::db_error("Failed to chunk meeting: ", written.error()));
    return records::ChunkResult{*written, meeting_id};
}

core::Result<records::EmbedResult> embed_command(Invocation& inv) {
    const auto meeting_id = VEL_TRY(meeting_arg(inv));
    const auto pool = VEL_TRY(api::state_pool(inv));
    core::log::info(kTarget, "RAG command: embed_meeting for meeting_id: {}", meeting_id);
    auto stats = embed_in_scope(pool, meeting_id);
    if (!stats) {
        const auto text = stats.error().display();
        // Missing chunks are recognised only by this phrase in the embedding error text, and
        // answered with a chunk-first message.
        if (text.find("No chunks") != std::string::npos)
            return core::fail("Meeting hasn't been chunked yet. Please chunk it first.");
        return core::fail("Failed to generate embeddings: " + text);
    }
    return records::EmbedResult{stats->success_count, stats->failure_count, meeting_id};
}

core::Result<records::ReindexResult> reindex_command(Invocation& inv) {
    const auto meeting_id = VEL_TRY(meeting_arg(inv));
    const auto pool = VEL_TRY(api::state_pool(inv));
    core::log::info(kTarget, "RAG command: reindex_meeting for meeting_id: {}", meeting_id);
    // Chunking comes first because embedding works on the saved chunks; a chunking failure stops
    // before any embedding.
    auto written = chunk_meeting(pool, meeting_id);
    if (!written) return core::fail(api::db_error("Failed to chunk meeting during reindex: ", written.error()));
    core::log::info(kTarget, "Reindex: Created {} chunks for meeting_id: {}", *written, meeting_id);
    auto stats = embed_in_scope(pool, meeting_id);
    if (!stats) return core::fail("Failed to generate embeddings during reindex: " + stats.error().display());
    core::log::info(kTarget, "Reindex: Created {} embeddings for meeting_id: {}", stats->success_count, meeting_id);
    // Failed embeddings do not fail a reindex; they are logged and left out of the result.
    if (stats->failure_count > 0)
        core::log::warn(kTarget, "Reindex: {} embeddings failed for meeting_id: {}", stats->failure_count, meeting_id);
    return records::ReindexResult{*written, stats->success_count, meeting_id};
}

core::Result<records::IndexStatus> check_indexed(Invocation& inv) {
    const auto meeting_id = VEL_TRY(meeting_arg(inv));
    const auto pool = VEL_TRY(api::state_pool(inv));
    core::log::info(kTarget, "RAG command: check_meeting_indexed for meeting_id: {}", meeting_id);
    auto chunks = get_chunks_by_meeting(pool, meeting_id);
    if (!chunks) return core::fail(api::db_error("Failed to check meeting status: ", chunks.error()));
    // A chunk counts as embedded when its embedding is present.
    const auto embedded = static_cast<std::size_t>(
        std::count_if(chunks->begin(), chunks->end(), [](const MeetingChunk& c) { return c.embedding.has_value(); }));
    const bool has_chunks = !chunks->empty();
    // Example: 5 chunks with 3 embedded give false, true, true, 5; only a non-empty set with every
    // chunk embedded sets the first flag.
    return records::IndexStatus{has_chunks && embedded == chunks->size(), has_chunks, embedded > 0, chunks->size()};
}

core::Result<std::string> get_system_prompt(Invocation& inv) {
    const auto pool = VEL_TRY(api::state_pool(inv));
    core::log::info(kTarget, "RAG command: get_system_prompt");
    // The saved prompt, or the built-in one when none is stored or the read fails.
    return load_custom_system_prompt(pool);
}

core::Result<std::string> save_system_prompt(Invocation& inv) {
    const auto prompt = VEL_TRY(inv.arg<std::string>("prompt"));
    const auto pool = VEL_TRY(api::state_pool(inv));
    core::log::info(kTarget, "RAG command: save_system_prompt");
    // A blank prompt is rejected before anything is written.
    if (core::unicode::trim(prompt).empty()) return core::fail("System prompt cannot be empty");
    // An upsert on the key; the prompt is bound twice, once per placeholder.
    auto saved = pool.execute(
        "INSERT INTO user_preferences (key, value, updated_at) VALUES ('rag_system_prompt', ?, CURRENT_TIMESTAMP)\n"
        "         ON CONFLICT(key) DO UPDATE SET value = ?, updated_at = CURRENT_TIMESTAMP",
        prompt, prompt);
    if (!saved) return core::fail(api::db_error("Failed to save prompt: ", saved.error()));
    core::log::info(kTarget, "Saved custom RAG system prompt");
    return std::string("System prompt saved successfully");
}

core::Result<std::string> reset_system_prompt(Invocation& inv) {
    const auto pool = VEL_TRY(api::state_pool(inv));
    core::log::info(kTarget, "RAG command: reset_system_prompt");
    if (auto deleted = pool.execute("DELETE FROM user_preferences WHERE key = 'rag_system_prompt'"); !deleted)
        return core::fail(api::db_error("Failed to delete prompt: ", deleted.error()));
    core::log::info(kTarget, "Reset RAG system prompt to default");
    // Returns the built-in prompt text directly rather than reading it back.
    return prompts::builtin_text(prompts::PromptKey::RagSystem);
}

// A retrieval error as the question command's page text.
std::string question_error_text(const RagError& error) {
    // Unlike the ask command's mapping, a connection failure here gets a generic unavailable
    // message, and database and search errors get their own logged messages.
    switch (error.kind) {
        case RagError::NoProvider: return "No LLM provider configured. Please configure a provider in settings.";
        case RagError::ApiKeyMissing:
            return "API key not configured for " + error.text + ". Please add your API key in settings.";
        case RagError::LlmApi: {
            core::log::error(kTarget, "LLM API error: {}", error.text);
            const auto has = [&](std::string_view part) { return error.text.find(part) != std::string::npos; };
            if (has("connect")) return "AI Assistant is not available. Please try again in a moment.";
            if (has("401") || has("403")) return "API key is invalid or expired. Please check your settings.";
            if (has("429")) return "Rate limit exceeded. Please try again in a moment.";
            return "Failed to communicate with LLM: " + error.text;
        }
        case RagError::NoRelevantInformation: return "No relevant information found in this meeting for your question.";
        case RagError::Database:
            core::log::error(kTarget, "Database error: {}", error.text);
            return "Failed to access meeting data. Please try again.";
        case RagError::Search:
            core::log::error(kTarget, "Search error: {}", error.text);
            return "Failed to search meeting content. Please try again.";
        case RagError::EmptyResponse: return "LLM returned an empty response. Please try again.";
        case RagError::UnsupportedProvider:
            return "Unsupported LLM provider: " + error.text +
                   ". Supported providers are: OpenAI, Anthropic, StoneWisp, Groq, OpenRouter.";
    }
    // Reached only for a kind the switch does not list.
    return error.display();
}

core::Result<records::RagAnswer> ask_question(Invocation& inv) {
    const auto meeting_id = VEL_TRY(meeting_arg(inv));
    const auto question = VEL_TRY(inv.arg<std::string>("question"));
    const auto pool = VEL_TRY(api::state_pool(inv));
    core::log::info(kTarget, "RAG command: ask_question for meeting_id: {}, question: \"{}\"", meeting_id, question);
    // This is the three-argument answer_question, run in the meeting's privacy scope.
    auto answer = local_ai::run_with_meeting_privacy(pool, meeting_id,
                                                     [&] { return answer_question(pool, meeting_id, question); });
    // Errors become page text through question_error_text, not through user_facing_error.
    if (!answer) return core::fail(question_error_text(answer.error()));
    return std::move(*answer);
}

core::Result<records::AskVelmResponse> ask_command(Invocation& inv) {
    const auto request = VEL_TRY(inv.arg<records::AskVelmRequest>("request"));
    const auto pool = VEL_TRY(api::state_pool(inv));
    // ask_velm's errors are already page text and pass through unchanged.
    return ask_velm(pool, request);
}

}  // namespace

// A stored row with a readable value is returned as it is, even if blank. A query error, or a
// value that cannot be read as text, is logged, and the built-in English prompt is used, as when
// no row exists.
std::string load_custom_system_prompt(const database::sql::Pool& pool) {
    auto row = pool.fetch_optional("SELECT value FROM user_preferences WHERE key = 'rag_system_prompt'");
    std::optional<std::string> stored;
    if (row && *row) {
        auto value = (*row)->get<std::string>(0);
        // Turns the value error into the row's error so both failures share the logging below.
        if (value) stored = std::move(*value);
        else row = database::sql::fail(std::move(value).error());
    }
    if (!row) {
        core::log::warn(kTarget, "Failed to load custom RAG prompt: Database error: {}", row.error().text());
    } else if (stored) {
        core::log::info(kTarget, "Using custom RAG system prompt from user preferences");
        return std::move(*stored);
    }
    return prompts::get_prompt(prompts::PromptKey::RagSystem, "en");
}

// Registration stops at the first failed attach, and later commands stay unregistered.
core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("rag_chunk_meeting", chunk_command));
    VEL_TRY_STATUS(registry.attach("rag_embed_meeting", embed_command));
    VEL_TRY_STATUS(registry.attach("rag_reindex_meeting", reindex_command));
    VEL_TRY_STATUS(registry.attach("rag_check_meeting_indexed", check_indexed));
    VEL_TRY_STATUS(registry.attach("rag_get_system_prompt", get_system_prompt));
    VEL_TRY_STATUS(registry.attach("rag_save_system_prompt", save_system_prompt));
    VEL_TRY_STATUS(registry.attach("rag_reset_system_prompt", reset_system_prompt));
    VEL_TRY_STATUS(registry.attach("rag_ask_question", ask_question));
    VEL_TRY_STATUS(registry.attach("ask_velm", ask_command));
    return core::ok();
}

}  // namespace velmaris::rag
