// The summary writer: a meeting's transcript becomes Markdown notes through
// its template row (single pass, or for the in-process engine on a long
// transcript, chunk summaries combined first), or through the fixed lecture
// prompt for a meeting filed under a class. Model calls are strictly one
// after another. Log target: app_lib::summary::processor.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "database/sql/pool.hpp"
#include "net/http_client.hpp"
#include "summary/llm_client.hpp"
#include "summary/templates/lecture.hpp"

namespace velmaris::summary {

struct GeneratedSummary {
    std::string markdown;
    std::size_t chunk_count = 0;
    std::optional<templates::lecture::LectureSummaryJson> lecture_json;
};

// One language-model call: system prompt, user prompt, reply text.
using ModelCall = std::function<core::Result<std::string>(std::string_view system, std::string_view user)>;

// The call to `provider` with the client, model and key.
ModelCall provider_call(const net::HttpClient& client, LlmProvider provider, std::string model, std::string api_key);

struct GenerationInputs {
    std::string model;  // for the log
    std::string text;
    std::string custom_prompt;
    std::string template_id;  // empty: "standard_meeting"
    std::string user_notes_markdown;
    std::string meeting_id;
    std::size_t token_threshold = 100000;
};

// A threshold of 300 tokens or less is raised to 301, so a chunk is never empty.
// `provider` chooses the path; every model call goes through `call`.
core::Result<GeneratedSummary> generate_summary(const database::sql::Pool& pool, LlmProvider provider,
                                                const ModelCall& call, const GenerationInputs& inputs);

}  // namespace velmaris::summary
