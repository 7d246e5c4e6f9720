// The provider settings rows: `settings` (summary provider, model, whisper
// model, local-model endpoint, provider keys) and `transcript_settings`
// (transcription provider and model, its keys). Both hold one row, id '1'.
//
// Provider keys are protected at rest: every key written here is sealed
// (core::SecretBox) under the key file `provider-keys.key` beside the
// database, and read back in the clear. A plain key stored by an older
// version still reads, and is sealed on its next write. A stored key that no
// longer opens (the key file was replaced) reads as no key, with a warning.
// Keys are never logged.
//
// A key column is named in SQL only through the fixed provider tables of
// setting.cpp, never from the caller's text. Errors are the access layer's;
// an unknown provider is its invalid-data error "Invalid provider: {id}".
// Log target: app_lib::database::repositories::setting.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "database/repositories/row_record.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::database::repositories {

// The key file of the database at `database_path`: beside it, in the
// application-data folder.
std::filesystem::path provider_key_file(const std::string& database_path);

// Whether `provider` names the in-process engine: "stonewisp" in any ASCII
// letter case, nothing around it.
bool is_stonewisp_provider(std::string_view provider);

// Row '1' of `settings`, keys in the clear.
struct SettingsRecord {
    std::string id;
    std::string provider;
    std::string model;
    std::string whisper_model;
    std::optional<std::string> groq_api_key;
    std::optional<std::string> openai_api_key;
    std::optional<std::string> anthropic_api_key;
    std::optional<std::string> ollama_api_key;
    std::optional<std::string> open_router_api_key;
    std::optional<std::string> ollama_endpoint;
    std::optional<std::string> google_api_key;
    friend bool operator==(const SettingsRecord&, const SettingsRecord&) = default;
};

// Row '1' of `transcript_settings`, keys in the clear.
struct TranscriptSettingsRecord {
    std::string id;
    std::string provider;
    std::string model;
    std::optional<std::string> whisper_api_key;
    std::optional<std::string> deepgram_api_key;
    std::optional<std::string> eleven_labs_api_key;
    std::optional<std::string> groq_api_key;
    std::optional<std::string> openai_api_key;
    friend bool operator==(const TranscriptSettingsRecord&, const TranscriptSettingsRecord&) = default;
};

struct SettingsRepository {
    // The first row of `settings`; nothing while the table is empty.
    static sql::Result<std::optional<SettingsRecord>> get_model_config(const sql::Pool& pool);

    // Inserts row '1', or sets only provider, model, whisperModel and
    // ollamaEndpoint of an existing row (an absent endpoint is stored as NULL).
    static sql::Status save_model_config(const sql::Pool& pool, std::string_view provider, std::string_view model,
                                         std::string_view whisper_model, const std::optional<std::string>& endpoint);

    // The key of a summary provider (openai, claude, groq, ollama,
    // openrouter, google; matched after full lower-casing). Nothing for the
    // engine (no statement runs), a missing row or a NULL column.
    static sql::Result<std::optional<std::string>> get_api_key(const sql::Pool& pool, std::string_view provider);
    // Seals and stores the key; a missing row '1' is created with provider
    // openai, model gpt-4o-2024-11-20 and whisper model large-v3. Other
    // columns are left alone. The engine has no key: nothing is written.
    static sql::Status save_api_key(const sql::Pool& pool, std::string_view provider, std::string_view key);
    // Clears the provider's key column of `settings` (never a transcription key).
    static sql::Status delete_api_key(const sql::Pool& pool, std::string_view provider);

    static sql::Result<std::optional<TranscriptSettingsRecord>> get_transcript_config(const sql::Pool& pool);

    // Inserts row '1' with the provider and model, or sets only those two
    // columns of an existing row; its keys stay.
    static sql::Status save_transcript_config(const sql::Pool& pool, std::string_view provider, std::string_view model);

    // Transcription providers, matched exactly: localWhisper, deepgram,
    // elevenLabs, groq, openai; parakeet has no key (nothing read or written).
    static sql::Result<std::optional<std::string>> get_transcript_api_key(const sql::Pool& pool,
                                                                          std::string_view provider);
    // A missing row '1' is created with provider localWhisper and model large-v3.
    static sql::Status save_transcript_api_key(const sql::Pool& pool, std::string_view provider, std::string_view key);

    // First-launch defaults: insert row '1' only when there is none, so a
    // database that already has a configuration keeps it. True when inserted.
    static sql::Result<bool> seed_transcript_config(const sql::Pool& pool, std::string_view provider,
                                                    std::string_view model);
    static sql::Result<bool> seed_model_config(const sql::Pool& pool, std::string_view provider, std::string_view model,
                                               std::string_view whisper_model,
                                               const std::optional<std::string>& endpoint);
};

template <>
struct RowColumns<SettingsRecord> {
    static auto columns() {
        using R = SettingsRecord;
        return std::make_tuple(column("id", &R::id), column("provider", &R::provider), column("model", &R::model),
                               column("whisperModel", &R::whisper_model), column("groqApiKey", &R::groq_api_key),
                               column("openaiApiKey", &R::openai_api_key),
                               column("anthropicApiKey", &R::anthropic_api_key),
                               column("ollamaApiKey", &R::ollama_api_key),
                               column("openRouterApiKey", &R::open_router_api_key),
                               column("ollamaEndpoint", &R::ollama_endpoint),
                               column("googleApiKey", &R::google_api_key));
    }
};

template <>
struct RowColumns<TranscriptSettingsRecord> {
    static auto columns() {
        using R = TranscriptSettingsRecord;
        return std::make_tuple(column("id", &R::id), column("provider", &R::provider), column("model", &R::model),
                               column("whisperApiKey", &R::whisper_api_key),
                               column("deepgramApiKey", &R::deepgram_api_key),
                               column("elevenLabsApiKey", &R::eleven_labs_api_key),
                               column("groqApiKey", &R::groq_api_key), column("openaiApiKey", &R::openai_api_key));
    }
};

}  // namespace velmaris::database::repositories
