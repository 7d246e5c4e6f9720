// The two configuration reads that other subsystems call directly (the
// meeting-end analytics read provider and model through them): the summary
// model configuration with its provider's key, and the transcription
// configuration (a built-in default while none is saved). The token is not used.
#pragma once

#include <optional>
#include <string>

#include "api/api_records.hpp"
#include "core/result.hpp"

namespace velmaris::shell {
struct AppState;
}

namespace velmaris::api {

// Nothing while `settings` has no row.
core::Result<std::optional<ModelConfig>> get_model_config(const shell::AppState& state,
                                                          const std::optional<std::string>& auth_token);
core::Result<TranscriptConfig> get_transcript_config(const shell::AppState& state,
                                                     const std::optional<std::string>& auth_token);

}  // namespace velmaris::api
