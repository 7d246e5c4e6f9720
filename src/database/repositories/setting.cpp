#include "database/repositories/setting.hpp"

namespace velmaris::database::repositories {
sql::Status SettingsRepository::save_transcript_config(const sql::Pool& pool, std::string_view provider,
                                                       std::string_view model) {
    auto changed = pool.execute(
        "INSERT INTO transcript_settings (id, provider, model) VALUES ('1', ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET provider = excluded.provider, model = excluded.model",
        provider, model);
    if (!changed) return std::unexpected(std::move(changed).error());
    return {};
}

sql::Status SettingsRepository::save_model_config(const sql::Pool& pool, std::string_view provider,
                                                  std::string_view model, std::string_view whisper_model,
                                                  const std::optional<std::string>& endpoint) {
    auto changed = pool.execute(
        "INSERT INTO settings (id, provider, model, whisperModel, ollamaEndpoint) VALUES ('1', ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET provider = excluded.provider, model = excluded.model, "
        "whisperModel = excluded.whisperModel, ollamaEndpoint = excluded.ollamaEndpoint",
        provider, model, whisper_model, endpoint);
    if (!changed) return std::unexpected(std::move(changed).error());
    return {};
}

sql::Result<bool> SettingsRepository::seed_transcript_config(const sql::Pool& pool, std::string_view provider,
                                                             std::string_view model) {
    auto inserted = pool.execute(
        "INSERT INTO transcript_settings (id, provider, model) VALUES ('1', ?, ?) ON CONFLICT(id) DO NOTHING",
        provider, model);
    if (!inserted) return std::unexpected(std::move(inserted).error());
    return *inserted > 0;
}

sql::Result<bool> SettingsRepository::seed_model_config(const sql::Pool& pool, std::string_view provider,
                                                        std::string_view model, std::string_view whisper_model,
                                                        const std::optional<std::string>& endpoint) {
    auto inserted = pool.execute(
        "INSERT INTO settings (id, provider, model, whisperModel, ollamaEndpoint) VALUES ('1', ?, ?, ?, ?) "
        "ON CONFLICT(id) DO NOTHING",
        provider, model, whisper_model, endpoint);
    if (!inserted) return std::unexpected(std::move(inserted).error());
    return *inserted > 0;
}

}  // namespace velmaris::database::repositories
