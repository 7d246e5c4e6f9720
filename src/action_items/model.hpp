// How the action-item jobs reach the language model: the configured
// provider, model and key, the English system prompts by name, and one call
// at temperature 0.3 through a newly made HTTP client.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::action_items {

struct ModelConfig {
    std::string provider;  // the `provider` text as stored
    std::string model;
    std::string api_key;  // empty for the on-device engine
};

enum class SystemPrompt { Extraction, Scan, GamePlan, Themes, Legacy };

// The extraction's reading: every gap is an error ("No model configuration
// found", "No API key configured for <provider>", …).
core::Result<ModelConfig> load_llm_config(const database::sql::Pool& pool);
// The briefing's reading: no settings row, or no (or an empty) key for a
// provider that needs one, gives nothing; read failures and an unknown
// provider are errors.
core::Result<std::optional<ModelConfig>> find_llm_config(const database::sql::Pool& pool);

// The built-in (or cached) English text.
std::string system_prompt(SystemPrompt prompt);

// One model call at temperature 0.3; the client's error text unchanged.
core::Result<std::string> generate(const ModelConfig& config, std::string_view system, std::string_view user);

// The process-wide flag the page sets while the cloud route is active.
bool cloud_route_active();

// Runs `job` inside the private-meeting scope when the meeting is private.
void run_with_meeting_privacy(const database::sql::Pool& pool, const std::string& meeting_id,
                              std::move_only_function<void()> job);

}  // namespace velmaris::action_items
