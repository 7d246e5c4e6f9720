/*
 * Loads and saves the cleaning settings, which are kept as a single row with id '1' in
 * cleaning_config. Loading falls back to defaults when the row is absent, replaces an empty model
 * name with kDefaultModel and turns a malformed dictionary into an empty list. Saving upserts
 * every column and stores the dictionary as compact JSON, the format load_config parses back.
 */
#include "transcript_cleaning/config.hpp"

#include "core/json.hpp"
#include "core/log.hpp"

namespace velmaris::transcript_cleaning::config {
namespace {

constexpr std::string_view kLog = "transcript_cleaning";

// Creates row '1' on the first save; later saves overwrite every setting and updated_at but keep
// created_at.
constexpr std::string_view kUpsert =
    "INSERT INTO cleaning_config (id, enabled, model_name, batch_size, batch_timeout_seconds, dictionary_json, "
    "context_prompt, created_at, updated_at)\n"
    "         VALUES ('1', ?, ?, ?, ?, ?, ?, datetime('now'), datetime('now'))\n"
    "         ON CONFLICT(id) DO UPDATE SET\n"
    "            enabled = excluded.enabled,\n"
    "            model_name = excluded.model_name,\n"
    "            batch_size = excluded.batch_size,\n"
    "            batch_timeout_seconds = excluded.batch_timeout_seconds,\n"
    "            dictionary_json = excluded.dictionary_json,\n"
    "            context_prompt = excluded.context_prompt,\n"
    "            updated_at = datetime('now')";

// A JSON array of strings and nothing else, or an empty list.
std::vector<std::string> parse_dictionary(const std::string& text) {
    // Parses without exceptions: invalid JSON comes back as a discarded value instead of throwing.
    const auto parsed = core::Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return {};
    std::vector<std::string> words;
    for (const auto& element : parsed) {
        // A single non-string element discards the whole list; for example, ["a", 2] gives an
        // empty dictionary.
        if (!element.is_string()) return {};
        words.push_back(element.get<std::string>());
    }
    return words;
}

}  // namespace

records::CleaningConfig default_config() {
    // Enabled, the default model, batches of 5 segments, a 15 second batch timeout, no dictionary
    // and no context prompt.
    return records::CleaningConfig{true, std::string(kDefaultModel), 5, 15, {}, ""};
}

core::Result<records::CleaningConfig> load_config(const database::sql::Pool& pool) {
    auto row = pool.fetch_optional(
        "SELECT CAST(enabled AS BOOLEAN), model_name, batch_size, batch_timeout_seconds, dictionary_json, "
        "context_prompt FROM cleaning_config WHERE id = '1'");
    const auto failed = [](const database::sql::Error& error) {
        core::log::error(kLog, "Failed to fetch cleaning config: {}", error.text());
        return core::fail(core::Error(error.text()));
    };
    if (!row) return failed(row.error());
    // A missing row is not an error: the defaults are returned without being stored.
    if (!*row) {
        core::log::info(kLog, "No cleaning config found, using default model '{}'", kDefaultModel);
        return default_config();
    }
    const auto& r = **row;
    auto enabled = r.get<bool>(0);
    auto model = r.get<std::string>(1);
    auto batch_size = r.get<std::int32_t>(2);
    auto timeout = r.get<std::int32_t>(3);
    auto dictionary = r.get<std::string>(4);
    auto context = r.get<std::string>(5);
    // The first column that fails to read, in column order, decides the error returned.
    for (const auto* error : {enabled ? nullptr : &enabled.error(), model ? nullptr : &model.error(),
                              batch_size ? nullptr : &batch_size.error(), timeout ? nullptr : &timeout.error(),
                              dictionary ? nullptr : &dictionary.error(), context ? nullptr : &context.error()}) {
        if (error) return failed(*error);
    }
    // An empty stored model name is replaced when loaded, so callers get the default model instead
    // of an empty name.
    if (model->empty()) {
        core::log::info(kLog, "Cleaning config: model_name empty, using default '{}'", kDefaultModel);
        *model = kDefaultModel;
    }
    return records::CleaningConfig{*enabled, std::move(*model), *batch_size, *timeout,
                                   parse_dictionary(*dictionary), std::move(*context)};
}

core::Status save_config(const database::sql::Pool& pool, const records::CleaningConfig& config) {
    const std::string dictionary = core::to_compact_text(core::Json(config.dictionary));
    // The boolean is stored as 1 or 0, and the dictionary as the JSON text built above.
    auto saved = pool.execute(kUpsert, config.enabled ? 1 : 0, config.model_name, config.batch_size,
                              config.batch_timeout_seconds, dictionary, config.context_prompt);
    if (!saved) {
        core::log::error(kLog, "Failed to save cleaning config: {}", saved.error().text());
        return core::fail(core::Error(saved.error().text()));
    }
    core::log::info(kLog, "Cleaning config saved successfully");
    return core::ok();
}

}  // namespace velmaris::transcript_cleaning::config
