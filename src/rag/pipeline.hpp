// The retrieval side's own model call and the retrieval answer.
//
//   auto answer = rag::answer_question(pool, "m1", "Who owns the budget?");   // RagAnswer or RagError
//
// call_llm() speaks directly to the provider named in the settings row
// (OpenAI, Anthropic, Groq, OpenRouter; hosts from
// summary::provider_endpoints()), with its own request bodies, a 60-second
// limit on the request and RagError. It logs nothing: the callers log and
// turn errors into page texts. Both block the calling thread. Log target of
// the answer: app_lib::rag::pipeline.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "database/repositories/setting.hpp"
#include "database/sql/pool.hpp"
#include "net/http_client.hpp"
#include "rag/search.hpp"
#include "records/command_results.hpp"

namespace velmaris::rag {

struct RagError {
    enum Kind { NoProvider, ApiKeyMissing, LlmApi, NoRelevantInformation, Database, Search, EmptyResponse, UnsupportedProvider };
    Kind kind = LlmApi;
    std::string text;  // provider name, message or provider id, by kind

    std::string display() const;
};

template <class T>
using RagResult = std::expected<T, RagError>;

// The reply text exactly as the provider gave it (not trimmed).
RagResult<std::string> call_llm(const net::HttpClient& client, const database::repositories::SettingsRecord& settings,
                                std::string_view system_prompt, std::string_view user_prompt);

records::SourceChunk source_chunk(const SearchResult& hit);
std::vector<records::SourceChunk> source_chunks(const std::vector<SearchResult>& hits);

// The search configuration of the retrieval answer.
SearchConfig answer_search_config();

RagResult<records::RagAnswer> answer_question(const database::sql::Pool& pool, const std::string& meeting_id,
                                              std::string_view question);

}  // namespace velmaris::rag
