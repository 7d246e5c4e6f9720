/*
 * Connects the action-item jobs to the configured language model. read_config loads the settings
 * row and, for every provider except StoneWisp, the stored key. load_llm_config turns each gap
 * into an error, while find_llm_config turns a missing row or a missing key into nothing, so each
 * caller chooses strict or lenient handling. generate resolves the provider again from its stored
 * id and makes one call through a new HTTP client.
 */
#include "action_items/model.hpp"

#include "database/repositories/setting.hpp"
#include "local_ai.hpp"
#include "net/http_client.hpp"
#include "prompts/catalogue.hpp"
#include "summary/llm_client.hpp"

namespace velmaris::action_items {
namespace {

using database::repositories::SettingsRepository;

constexpr double kTemperature = 0.3;

// The settings row and key with every gap told apart: none when there is no
// row; an empty key when the provider needs one and none is stored.
core::Result<std::optional<ModelConfig>> read_config(const database::sql::Pool& pool) {
    using Answer = std::optional<ModelConfig>;
    auto settings = SettingsRepository::get_model_config(pool);
    if (!settings)
        return core::fail(core::Error(fmt::format("Failed to read model config: {}", settings.error().text())));
    if (!*settings) return Answer();
    // An unrecognised provider id is an error here, before any key is read, so needs_key later
    // only sees known providers.
    const auto provider = VEL_TRY(summary::LlmProvider::from_id((*settings)->provider));
    ModelConfig config{(*settings)->provider, (*settings)->model, ""};
    // StoneWisp returns with an empty key and no key lookup.
    if (provider.kind() == summary::LlmProvider::StoneWisp) return Answer(std::move(config));
    auto key = SettingsRepository::get_api_key(pool, config.provider);
    if (!key) return core::fail(core::Error(fmt::format("Failed to get API key: {}", key.error().text())));
    // A missing key is kept as an empty string, and the two public readers decide whether that is
    // acceptable.
    config.api_key = key->value_or("");
    return Answer(std::move(config));
}

bool needs_key(const ModelConfig& config) {
    auto provider = summary::LlmProvider::from_id(config.provider);
    return provider && provider->kind() != summary::LlmProvider::StoneWisp;
}

}  // namespace

core::Result<ModelConfig> load_llm_config(const database::sql::Pool& pool) {
    auto config = VEL_TRY(read_config(pool));
    if (!config) return core::fail(core::Error("No model configuration found"));
    if (needs_key(*config) && config->api_key.empty())
        return core::fail(core::Error(fmt::format("No API key configured for {}", config->provider)));
    return std::move(*config);
}

core::Result<std::optional<ModelConfig>> find_llm_config(const database::sql::Pool& pool) {
    auto config = VEL_TRY(read_config(pool));
    // A config that lacks a needed key becomes nothing, and a missing settings row passes through
    // as nothing. Only read failures and unknown providers stay errors.
    if (config && needs_key(*config) && config->api_key.empty()) return std::optional<ModelConfig>();
    return config;
}

std::string system_prompt(SystemPrompt prompt) {
    using prompts::PromptKey;
    // Legacy falls through to the legacy briefing prompt, as does any value outside the listed
    // enumerators.
    const auto key = [prompt] {
        switch (prompt) {
            case SystemPrompt::Extraction: return PromptKey::ActionItemsSystem;
            case SystemPrompt::Scan: return PromptKey::ActionItemsScanSystem;
            case SystemPrompt::GamePlan: return PromptKey::BriefingGamePlanSystem;
            case SystemPrompt::Themes: return PromptKey::BriefingThemesSystem;
            case SystemPrompt::Legacy: break;
        }
        return PromptKey::BriefingLegacySystem;
    }();
    // The jobs always ask in English; translation comes afterwards.
    return prompts::get_prompt(key, "en");
}

core::Result<std::string> generate(const ModelConfig& config, std::string_view system, std::string_view user) {
    const auto provider = VEL_TRY(summary::LlmProvider::from_id(config.provider));
    const net::HttpClient client;
    return summary::generate(client, provider, config.model, config.api_key, system, user, kTemperature);
}

bool cloud_route_active() { return local_ai::CLOUD_ROUTE_ACTIVE.load(); }

void run_with_meeting_privacy(const database::sql::Pool& pool, const std::string& meeting_id,
                              std::move_only_function<void()> job) {
    // The job is called through a lambda that captures it by reference, so the job must run before
    // this call returns.
    local_ai::run_with_meeting_privacy(pool, meeting_id, [&] { job(); });
}

}  // namespace velmaris::action_items
