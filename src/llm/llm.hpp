// The on-device language-model engine. This edition carries no engine: every
// entry answers at once with kEngineUnavailable, loading nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace velmaris::llm {

inline constexpr std::string_view kEngineUnavailable =
    "StoneWisp LLM not available: build with --features stonewisp-llm";

core::Result<std::string> engine_generate(std::string_view system_prompt, std::string_view user_prompt,
                                          std::optional<double> temperature, std::uint32_t max_tokens,
                                          std::string_view language);

// Starts the engine on a model file.
core::Status engine_start(const std::string& model_path);

}  // namespace velmaris::llm
