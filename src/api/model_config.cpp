// The summary model configuration with the provider keys (`settings`) and
// the transcription configuration with its keys (`transcript_settings`).
// Keys pass through in the clear here; the settings repository seals them at
// rest. Keys are never logged.
#include "api/model_config.hpp"

#include "api/api_records.hpp"
#include "api/api_support.hpp"
#include "api/commands.hpp"
#include "core/log.hpp"
#include "database/repositories/setting.hpp"
#include "state.hpp"

namespace velmaris::api {
namespace {
using database::repositories::SettingsRepository;
using framework::Invocation;

// The change reaches the main window only: the payload can carry a key, and
// the overlay windows have no use for it.
constexpr std::string_view kConfigEventWindow = "main";

// Saves the summary settings row first. It then saves the provider's key, but only when a
// non-empty one was passed, and finally tells the main window. A failed save returns before the
// event, so listeners only hear of configurations that were fully stored. If the key save fails,
// the settings row has already been written. An event that cannot be sent is only logged, and the
// call still reports success.
core::Result<StatusMessage> api_save_model_config(Invocation& inv) {
    const auto provider = VEL_TRY(inv.arg<std::string>("provider"));
    const auto model = VEL_TRY(inv.arg<std::string>("model"));
    const auto whisper_model = VEL_TRY(inv.arg<std::string>("whisperModel"));
    const auto api_key = VEL_TRY(inv.optional_arg<std::string>("apiKey"));
    const auto endpoint = VEL_TRY(inv.optional_arg<std::string>("ollamaEndpoint"));
    (void)VEL_TRY(token_flag(inv));
    const auto pool = VEL_TRY(state_pool(inv));
    // The endpoint passes through url_for_log before it is logged, and the key is not among the
    // logged values.
    core::log::info(kTarget,
                    "💾 api_save_model_config called (native): provider='{}', model='{}', whisperModel='{}', "
                    "ollamaEndpoint={}",
                    provider, model, whisper_model,
                    optional_for_log(endpoint ? std::optional(url_for_log(*endpoint)) : std::nullopt));
    if (auto saved = SettingsRepository::save_model_config(pool, provider, model, whisper_model, endpoint); !saved) {
        core::log::error(kTarget, "❌ Failed to save model config to database: {}", saved.error().text());
        return core::fail(db_error(saved.error()));
    }
    // An absent or empty key leaves any stored key for this provider as it was, so the form can be
    // saved again without typing the key in; removing a key is done only by api_delete_api_key.
    if (api_key && !api_key->empty()) {
        core::log::info(kTarget, "🔑 API key provided, saving...");
        if (auto saved = SettingsRepository::save_api_key(pool, provider, *api_key); !saved) {
            core::log::error(kTarget, "❌ Failed to save API key: {}", saved.error().text());
            return core::fail(db_error(saved.error()));
        }
    }
    core::log::info(kTarget, "✅ Successfully saved model configuration to database");
    // The payload carries the key exactly as it was passed: nullopt when none was given, even if
    // one is stored, and an empty string when an empty one was sent.
    const ModelConfig payload{provider, model, whisper_model, api_key, endpoint};
    // Only the window named by kConfigEventWindow receives the event, because the payload can hold
    // the key.
    if (auto sent = inv.events().emit_to(kConfigEventWindow, "model-config-updated", payload); !sent)
        core::log::error(kTarget, "Failed to emit model-config-updated event: {}", sent.error().message);
    else
        core::log::info(kTarget, "📢 Emitted model-config-updated event");
    return StatusMessage{"success", "Model configuration saved successfully"};
}

// Delegates to get_model_config without forwarding any token, which that read ignores anyway. The
// result is an empty optional, not an error, while no settings row exists.
core::Result<std::optional<ModelConfig>> api_get_model_config(Invocation& inv) {
    (void)VEL_TRY(token_flag(inv));
    const auto state = VEL_TRY(inv.managed<shell::AppState>("state"));
    return get_model_config(*state, std::nullopt);
}

// Only a repository failure is an error. value_or turns a missing key into an empty string, so the
// caller cannot tell "no key stored" from "empty key stored".
core::Result<std::string> api_get_api_key(Invocation& inv) {
    const auto provider = VEL_TRY(inv.arg<std::string>("provider"));
    (void)VEL_TRY(token_flag(inv));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_get_api_key called (native) for provider '{}'", provider);
    auto key = SettingsRepository::get_api_key(pool, provider);
    if (!key) {
        core::log::error(kTarget, "Failed to get API key for provider '{}': {}", provider, key.error().text());
        return core::fail(db_error(key.error()));
    }
    core::log::info(kTarget, "Successfully retrieved API key for provider '{}'.", provider);
    return key->value_or("");
}

// Unlike api_save_model_config, apiKey is required and goes to the repository with no emptiness
// check here. No event is emitted, so the main window sees the change only on its next read.
core::Status api_save_api_key_only(Invocation& inv) {
    const auto provider = VEL_TRY(inv.arg<std::string>("provider"));
    const auto api_key = VEL_TRY(inv.arg<std::string>("apiKey"));
    (void)VEL_TRY(token_flag(inv));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_save_api_key_only called (native) for provider '{}'", provider);
    if (auto saved = SettingsRepository::save_api_key(pool, provider, api_key); !saved) {
        core::log::error(kTarget, "Failed to save API key for provider '{}': {}", provider, saved.error().text());
        return core::fail(db_error(saved.error()));
    }
    core::log::info(kTarget, "Successfully saved API key for provider '{}'.", provider);
    return core::ok();
}

// Like the key-only save, this emits no event.
core::Status api_delete_api_key(Invocation& inv) {
    const auto provider = VEL_TRY(inv.arg<std::string>("provider"));
    (void)VEL_TRY(token_flag(inv));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "log_api_delete_api_key called (native) for provider '{}'", provider);
    if (auto deleted = SettingsRepository::delete_api_key(pool, provider); !deleted) {
        core::log::error(kTarget, "Failed to delete API key for provider '{}': {}", provider, deleted.error().text());
        return core::fail(db_error(deleted.error()));
    }
    core::log::info(kTarget, "Successfully deleted API key for provider '{}'.", provider);
    return core::ok();
}

// Keeps the order of api_save_model_config: the row first, then the key only when it is non-empty.
// The data goes to the transcript row and the transcript key store, and no event is emitted. A
// failed key save leaves the new row already written.
core::Result<StatusMessage> api_save_transcript_config(Invocation& inv) {
    const auto provider = VEL_TRY(inv.arg<std::string>("provider"));
    const auto model = VEL_TRY(inv.arg<std::string>("model"));
    const auto api_key = VEL_TRY(inv.optional_arg<std::string>("apiKey"));
    (void)VEL_TRY(token_flag(inv));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_save_transcript_config called (native) for provider '{}'", provider);
    if (auto saved = SettingsRepository::save_transcript_config(pool, provider, model); !saved) {
        core::log::error(kTarget, "Failed to save transcript config: {}", saved.error().text());
        return core::fail(db_error(saved.error()));
    }
    if (api_key && !api_key->empty()) {
        core::log::info(kTarget, "API key provided, saving for transcript provider...");
        if (auto saved = SettingsRepository::save_transcript_api_key(pool, provider, *api_key); !saved) {
            core::log::error(kTarget, "Failed to save transcript API key: {}", saved.error().text());
            return core::fail(db_error(saved.error()));
        }
    }
    core::log::info(kTarget, "Successfully saved transcript configuration.");
    return StatusMessage{"success", "Transcript configuration saved successfully"};
}

// Always yields a configuration when the database read succeeds: the built-in default while none
// is saved.
core::Result<TranscriptConfig> api_get_transcript_config(Invocation& inv) {
    (void)VEL_TRY(token_flag(inv));
    const auto state = VEL_TRY(inv.managed<shell::AppState>("state"));
    return get_transcript_config(*state, std::nullopt);
}

// Same rule as api_get_api_key: a missing key comes back as an empty string, and only repository
// errors fail.
core::Result<std::string> api_get_transcript_api_key(Invocation& inv) {
    const auto provider = VEL_TRY(inv.arg<std::string>("provider"));
    (void)VEL_TRY(token_flag(inv));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_get_transcript_api_key called (native) for provider '{}'", provider);
    auto key = SettingsRepository::get_transcript_api_key(pool, provider);
    if (!key) {
        core::log::error(kTarget, "Failed to get transcript API key for provider '{}': {}", provider,
                         key.error().text());
        return core::fail(db_error(key.error()));
    }
    core::log::info(kTarget, "Successfully retrieved transcript API key for provider '{}'.", provider);
    return key->value_or("");
}

}  // namespace

// Reads the settings row first, then the key of the provider named in that row, so the key
// returned always belongs to the saved provider. A failed key lookup fails the whole read even
// though the row was found.
core::Result<std::optional<ModelConfig>> get_model_config(const shell::AppState& state,
                                                          const std::optional<std::string>& /*auth_token*/) {
    const auto& pool = state.db_manager.pool();
    core::log::info(kTarget, "api_get_model_config called (native)");
    auto row = SettingsRepository::get_model_config(pool);
    if (!row) {
        core::log::error(kTarget, "❌ Failed to get model config from database: {}", row.error().text());
        return core::fail(db_error(row.error()));
    }
    // The outer Result reports a failed query, and the inner optional reports a missing row. Only
    // the first is an error.
    if (!*row) {
        core::log::warn(kTarget,
                        "⚠️ No model config found in database - database may be empty or settings table not "
                        "initialized");
        return std::optional<ModelConfig>();
    }
    const auto& config = **row;
    core::log::info(kTarget, "✅ Found model config in database: provider={}, model={}, whisperModel={}, ollamaEndpoint={}",
                    config.provider, config.model, config.whisper_model,
                    optional_for_log(config.ollama_endpoint ? std::optional(url_for_log(*config.ollama_endpoint))
                                                            : std::nullopt));
    // The key lookup itself yields an optional, which is moved into ModelConfig as it is, so the
    // config's key is nullopt when that provider has no stored key.
    auto key = SettingsRepository::get_api_key(pool, config.provider);
    if (!key) {
        core::log::error(kTarget, "Failed to get API key for provider {}: {}", config.provider, key.error().text());
        return core::fail(db_error(key.error()));
    }
    core::log::info(kTarget, "Successfully retrieved model config and API key.");
    return std::optional<ModelConfig>(
        ModelConfig{config.provider, config.model, config.whisper_model, std::move(*key), config.ollama_endpoint});
}

// Follows the same two-step read as get_model_config. It differs only when no row exists: a
// default is returned instead of nothing.
core::Result<TranscriptConfig> get_transcript_config(const shell::AppState& state,
                                                     const std::optional<std::string>& /*auth_token*/) {
    const auto& pool = state.db_manager.pool();
    core::log::info(kTarget, "api_get_transcript_config called (native)");
    auto row = SettingsRepository::get_transcript_config(pool);
    if (!row) {
        core::log::error(kTarget, "Failed to get transcript config: {}", row.error().text());
        return core::fail(db_error(row.error()));
    }
    if (!*row) {
        core::log::info(kTarget, "No transcript config found, returning default.");
        // Nothing is written here, so the default is rebuilt on each read until
        // api_save_transcript_config stores a row.
        return TranscriptConfig{"localWhisper", "large-v3", std::nullopt};
    }
    const auto& config = **row;
    core::log::info(kTarget, "Found transcript config: provider={}, model={}", config.provider, config.model);
    auto key = SettingsRepository::get_transcript_api_key(pool, config.provider);
    if (!key) {
        core::log::error(kTarget, "Failed to get transcript API key for provider {}: {}", config.provider,
                         key.error().text());
        return core::fail(db_error(key.error()));
    }
    core::log::info(kTarget, "Successfully retrieved transcript config and API key.");
    return TranscriptConfig{config.provider, config.model, std::move(*key)};
}

// Each command name matches its function's name. VEL_TRY_STATUS returns at the first failed
// attach, which leaves the earlier commands registered and the later ones not.
core::Status attach_config_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("api_save_model_config", api_save_model_config));
    VEL_TRY_STATUS(registry.attach("api_get_model_config", api_get_model_config));
    VEL_TRY_STATUS(registry.attach("api_get_api_key", api_get_api_key));
    VEL_TRY_STATUS(registry.attach("api_save_api_key_only", api_save_api_key_only));
    VEL_TRY_STATUS(registry.attach("api_delete_api_key", api_delete_api_key));
    VEL_TRY_STATUS(registry.attach("api_save_transcript_config", api_save_transcript_config));
    VEL_TRY_STATUS(registry.attach("api_get_transcript_config", api_get_transcript_config));
    VEL_TRY_STATUS(registry.attach("api_get_transcript_api_key", api_get_transcript_api_key));
    return core::ok();
}

}  // namespace velmaris::api
