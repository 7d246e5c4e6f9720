// The provider settings rows: `settings` (summary provider, model, whisper
// model, local-model endpoint, provider keys) and `transcript_settings`
// (transcription provider and model, its keys). Both hold one row, id '1'.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "database/sql/pool.hpp"

namespace velmaris::database::repositories {

struct SettingsRepository {
    // Inserts row '1' with the provider and model, or sets only those two
    // columns of an existing row; its keys stay.
    static sql::Status save_transcript_config(const sql::Pool& pool, std::string_view provider, std::string_view model);

    // Inserts row '1', or sets only provider, model, whisperModel and
    // ollamaEndpoint of an existing row (an absent endpoint is stored as NULL).
    static sql::Status save_model_config(const sql::Pool& pool, std::string_view provider, std::string_view model,
                                         std::string_view whisper_model, const std::optional<std::string>& endpoint);

    // First-launch defaults: insert row '1' only when there is none, so a
    // database that already has a configuration keeps it. True when inserted.
    static sql::Result<bool> seed_transcript_config(const sql::Pool& pool, std::string_view provider,
                                                    std::string_view model);
    static sql::Result<bool> seed_model_config(const sql::Pool& pool, std::string_view provider, std::string_view model,
                                               std::string_view whisper_model,
                                               const std::optional<std::string>& endpoint);
};

}  // namespace velmaris::database::repositories
