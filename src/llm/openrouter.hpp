// OpenRouter's public model list, reduced to what the model pickers show.
// One GET per call (no key, nothing cached), bounded by 30 seconds for the
// whole exchange; blocks the calling thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"
#include "core/result.hpp"
#include "records/provider_records.hpp"

namespace velmaris::llm {

struct OpenRouterModel {
    std::string id;
    std::string name;
    std::optional<std::uint32_t> context_length;
    std::optional<std::string> prompt_price;
    std::optional<std::string> completion_price;
};

// The service's records (records/provider_records.hpp).
using records::OpenRouterApiModel;
using records::OpenRouterResponse;

core::Result<std::vector<OpenRouterModel>> fetch_openrouter_models();

}  // namespace velmaris::llm

VEL_DESCRIBE_RECORD(velmaris::llm::OpenRouterModel, "OpenRouterModel", required("id", &S::id), required("name", &S::name),
                    optional("context_length", &S::context_length), optional("prompt_price", &S::prompt_price),
                    optional("completion_price", &S::completion_price));
