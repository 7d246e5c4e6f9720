/*
 * Answers a question about one meeting. answer_question reads the model settings, searches for up
 * to ten chunks, builds a numbered context prompt under the saved system prompt, and passes it to
 * call_llm. call_llm maps the provider id to a route, key and endpoint, and sends either an
 * Anthropic messages body or an OpenAI-shaped chat body for the others. It caps the request at
 * sixty seconds and takes the first text of the reply. Every failure travels as a RagError kind,
 * worded by display.
 */
#include "rag/pipeline.hpp"

#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/record.hpp"
#include "core/unicode.hpp"
#include "llm/llm.hpp"
#include "net/http_status.hpp"
#include "rag/commands.hpp"
#include "records/provider_records.hpp"
#include "summary/llm_client.hpp"

namespace velmaris::rag {
namespace {

using database::repositories::SettingsRecord;
using database::repositories::SettingsRepository;

constexpr std::string_view kTarget = "app_lib::rag::pipeline";
constexpr auto kRequestLimit = std::chrono::seconds(60);
// Only the OpenAI-shaped body carries a temperature. The Anthropic body carries
// kAnthropicMaxTokens instead.
constexpr float kTemperature = 0.3F;
constexpr std::uint32_t kAnthropicMaxTokens = 4096;

// The first four values index kPrefixes in call_llm, so their order must match that array.
enum class Route { OpenAI, Anthropic, Groq, OpenRouter, Engine };

struct RouteInfo {
    Route route;
    // Points into the settings record that route_of received, so a RouteInfo must not outlive that
    // record. It is null for the Engine route.
    const std::optional<std::string>* key = nullptr;
    std::string_view name;
};

// Expects an id that is already lower-cased. "claude" is an alias of "anthropic", and "ollama" and
// "stonewisp" both map to Engine. Any other id gives nullopt, which becomes UnsupportedProvider.
std::optional<RouteInfo> route_of(const SettingsRecord& s, const std::string& id) {
    if (id == "openai") return RouteInfo{Route::OpenAI, &s.openai_api_key, "OpenAI"};
    if (id == "claude" || id == "anthropic") return RouteInfo{Route::Anthropic, &s.anthropic_api_key, "Anthropic"};
    if (id == "groq") return RouteInfo{Route::Groq, &s.groq_api_key, "Groq"};
    if (id == "openrouter") return RouteInfo{Route::OpenRouter, &s.open_router_api_key, "OpenRouter"};
    if (id == "ollama" || id == "stonewisp") return RouteInfo{Route::Engine, nullptr, {}};
    return std::nullopt;
}

// Appends each provider's chat path to its base from summary::provider_endpoints. Engine yields an
// empty URL because call_llm returns before building a request for it.
std::string url_of(Route route) {
    const auto bases = summary::provider_endpoints();
    switch (route) {
        case Route::OpenAI: return bases.openai + "/v1/chat/completions";
        case Route::Anthropic: return bases.anthropic + "/v1/messages";
        case Route::Groq: return bases.groq + "/openai/v1/chat/completions";
        case Route::OpenRouter: return bases.openrouter + "/api/v1/chat/completions";
        case Route::Engine: break;
    }
    return {};
}

RagError llm_api(std::string message) { return {RagError::LlmApi, std::move(message)}; }

// A parse failure becomes LlmApi carrying the parser's message. An extractor returning nullopt
// becomes EmptyResponse.
template <class Reply, class First>
RagResult<std::string> first_text(const std::string& body, First first) {
    auto reply = core::record::from_text<Reply>(body);
    if (!reply) return std::unexpected(llm_api("Failed to parse response: " + reply.error().message));
    auto text = first(*reply);
    if (!text) return std::unexpected(RagError{RagError::EmptyResponse, {}});
    return std::move(*text);
}

}  // namespace

std::string RagError::display() const {
    switch (kind) {
        case NoProvider: return "No LLM provider configured in settings";
        case ApiKeyMissing: return "API key not configured for provider: " + text;
        case LlmApi: return "LLM API request failed: " + text;
        case NoRelevantInformation: return "No relevant information found in this meeting";
        case Database: return "Database error: " + text;
        case Search: return "Search error: " + text;
        case EmptyResponse: return "LLM returned empty response";
        case UnsupportedProvider: return "Unsupported LLM provider: " + text;
    }
    return text;
}

RagResult<std::string> call_llm(const net::HttpClient& client, const SettingsRecord& settings,
                                std::string_view system_prompt, std::string_view user_prompt) {
    const std::string id = core::unicode::to_lower(settings.provider);
    const auto info = route_of(settings, id);
    if (!info) return std::unexpected(RagError{RagError::UnsupportedProvider, id});
    // The Engine route fails before any key check, so it needs no API key.
    if (info->route == Route::Engine) return std::unexpected(llm_api("StoneWisp LLM: " + std::string(llm::kEngineUnavailable)));
    // Names the provider by its display name, as in "API key not configured for provider: Groq".
    if (!info->key->has_value()) return std::unexpected(RagError{RagError::ApiKeyMissing, std::string(info->name)});
    const std::string& key = **info->key;

    net::Request request{.method = net::Method::Post, .url = url_of(info->route)};
    if (info->route == Route::Anthropic) {
        request.headers = {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}, {"Content-Type", "application/json"}};
        request.body = core::record::to_text(records::AnthropicRequest{
            settings.model, kAnthropicMaxTokens, {{"user", std::string(user_prompt)}}, std::string(system_prompt)});
    } else {
        request.headers = {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}};
        request.body = core::record::to_text(records::OpenAIRequest{
            settings.model, {{"system", std::string(system_prompt)}, {"user", std::string(user_prompt)}}, kTemperature});
    }
    // The request's own limit, whatever the caller's client allows.
    auto options = client.options();
    // A zero timeout is replaced as well as any above the limit: 120 seconds becomes 60, while 30
    // seconds stays 30.
    if (options.total_timeout == std::chrono::milliseconds::zero() || options.total_timeout > kRequestLimit)
        options.total_timeout = kRequestLimit;
    const net::HttpClient limited(options);
    // A reply whose body breaks off is a reading failure, not a sending one.
    request.keep_broken_reply = true;
    auto response = limited.send(request);
    // Transport failures arrive here and keep the network layer's message.
    if (!response) return std::unexpected(llm_api(response.error().message));
    // A non-OK status includes the status text and body, for example "LLM API request failed: Groq
    // API error <status>: <body>".
    if (!response->ok()) {
        if (response->broken_off) response->body.clear();  // an unreadable body counts as empty
        static constexpr std::string_view kPrefixes[] = {"OpenAI API error ", "Anthropic API error ", "Groq API error ",
                                                         "OpenRouter API error "};
        return std::unexpected(llm_api(fmt::format("{}{}: {}", kPrefixes[static_cast<int>(info->route)],
                                                   net::status_text(response->status), response->body)));
    }
    // An OK status whose body broke off is reported as a parse failure, not as a send failure.
    if (response->broken_off)
        return std::unexpected(llm_api("Failed to parse response: " + response->broken_off->message));
    if (info->route == Route::Anthropic) {
        // Anthropic replies give the first content block's text. OpenAI-shaped replies give the
        // first choice's message content. If either list is empty, the result is EmptyResponse.
        return first_text<records::AnthropicResponse>(response->body, [](const records::AnthropicResponse& r) {
            return r.content.empty() ? std::optional<std::string>() : r.content.front().text;
        });
    }
    return first_text<records::OpenAIResponse>(response->body, [](const records::OpenAIResponse& r) {
        return r.choices.empty() ? std::optional<std::string>() : r.choices.front().message.content;
    });
}

// Copies the hit's chunk id, index, text, similarity score and metadata into the record, in that
// field order.
records::SourceChunk source_chunk(const SearchResult& hit) {
    return {hit.chunk.id, hit.chunk.chunk_index, hit.chunk.text_content, hit.similarity_score, hit.chunk.metadata};
}

std::vector<records::SourceChunk> source_chunks(const std::vector<SearchResult>& hits) {
    std::vector<records::SourceChunk> out;
    out.reserve(hits.size());
    for (const auto& hit : hits) out.push_back(source_chunk(hit));
    return out;
}

SearchConfig answer_search_config() { return SearchConfig{.top_k = 10}; }

RagResult<records::RagAnswer> answer_question(const database::sql::Pool& pool, const std::string& meeting_id,
                                              std::string_view question) {
    core::log::info(kTarget, "Starting RAG pipeline for meeting_id: {} with question: \"{}\"", meeting_id, question);
    auto settings = SettingsRepository::get_model_config(pool);
    if (!settings) return std::unexpected(RagError{RagError::Database, settings.error().text()});
    // A successful read with no settings row means no provider has been chosen.
    if (!*settings) return std::unexpected(RagError{RagError::NoProvider, {}});
    const auto& row = **settings;
    // For the local engine, the log shows a placeholder instead of the stored model name.
    const bool engine = row.provider == "ollama" || row.provider == "stonewisp";
    core::log::info(kTarget, "Using LLM provider: {}, model: {}", row.provider,
                    engine ? std::string("stonewisp:(language-resolved)") : row.model);

    auto hits = search_meeting_chunks(pool, meeting_id, question, answer_search_config());
    if (!hits) return std::unexpected(RagError{RagError::Search, hits.error().display()});
    // With no hits, the model is never called.
    if (hits->empty()) {
        core::log::warn(kTarget, "No relevant chunks found for meeting_id: {} and question: \"{}\"", meeting_id,
                        question);
        return std::unexpected(RagError{RagError::NoRelevantInformation, {}});
    }
    core::log::info(kTarget, "Found {} relevant chunks (scores: {:.3f} to {:.3f})", hits->size(),
                    hits->front().similarity_score, hits->back().similarity_score);

    const std::string system_prompt = load_custom_system_prompt(pool);
    // Two hits give "Context from meeting:\n\n[Chunk 1]: a\n\n[Chunk 2]: b\n\nQuestion:
    // q\n\nAnswer:", numbered from 1 in hit order.
    std::string user_prompt = "Context from meeting:\n\n";
    for (std::size_t i = 0; i < hits->size(); ++i)
        user_prompt += fmt::format("[Chunk {}]: {}\n\n", i + 1, (*hits)[i].chunk.text_content);
    user_prompt += fmt::format("Question: {}\n\nAnswer:", question);

    const net::HttpClient client({.total_timeout = kRequestLimit});
    auto reply = call_llm(client, row, system_prompt, user_prompt);
    if (!reply) return std::unexpected(std::move(reply).error());
    // A reply that is only whitespace counts as empty. The success log reports the untrimmed
    // length.
    const auto trimmed = core::unicode::trim(*reply);
    if (trimmed.empty()) return std::unexpected(RagError{RagError::EmptyResponse, {}});
    core::log::info(kTarget, "Successfully generated answer ({} chars) for meeting_id: {}", reply->size(), meeting_id);
    // Every retrieved hit is returned as a source, whether or not the answer used it.
    return records::RagAnswer{std::string(trimmed), source_chunks(*hits)};
}

}  // namespace velmaris::rag
