/*
 * Reads and writes the single row (id '1') of the model settings and transcript settings tables,
 * keeping provider keys sealed. A provider name is mapped through a fixed table to its key column
 * before any statement is built. Providers without a key map to nothing, and their key calls do
 * nothing. Writes seal a key with a SecretBox opened from a file beside the database. Reads open
 * sealed values and pass plain ones through unchanged.
 */
#include "database/repositories/setting.hpp"

#include <array>
#include <tuple>
#include <type_traits>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/private_files.hpp"
#include "core/secret_box.hpp"
#include "core/unicode.hpp"
#include "database/repositories/repository_support.hpp"

namespace velmaris::database::repositories {
namespace {

constexpr std::string_view kTarget = "app_lib::database::repositories::setting";
constexpr std::string_view kKeyFileName = core::kProviderKeyFileName;

struct KeyColumn {
    std::string_view provider;
    std::string_view column;
};

// The only column names that ever reach a statement.
constexpr std::array<KeyColumn, 6> kSummaryKeyColumns{{
    {"openai", "openaiApiKey"},
    {"claude", "anthropicApiKey"},
    {"groq", "groqApiKey"},
    {"ollama", "ollamaApiKey"},
    {"openrouter", "openRouterApiKey"},
    {"google", "googleApiKey"},
}};
// Transcript providers are matched exactly, while summary providers are lower-cased first;
// "Deepgram" is therefore an invalid transcript provider.
constexpr std::array<KeyColumn, 5> kTranscriptKeyColumns{{
    {"localWhisper", "whisperApiKey"},
    {"deepgram", "deepgramApiKey"},
    {"elevenLabs", "elevenLabsApiKey"},
    {"groq", "groqApiKey"},
    {"openai", "openaiApiKey"},
}};
constexpr std::string_view kKeylessTranscriptProvider = "parakeet";

sql::Error invalid_provider(std::string_view provider) {
    return sql::Error::protocol(fmt::format("Invalid provider: {}", provider));
}

template <std::size_t N>
std::optional<std::string_view> find_column(const std::array<KeyColumn, N>& table, std::string_view provider) {
    for (const auto& entry : table)
        if (entry.provider == provider) return entry.column;
    return std::nullopt;
}

// The key column of a summary provider; nothing for the engine, which has no key.
sql::Result<std::optional<std::string_view>> summary_key_column(std::string_view provider) {
    // The engine test runs before lower-casing and ignores ASCII case on its own, so "StoneWisp"
    // gives no column instead of an error.
    if (is_stonewisp_provider(provider)) return std::optional<std::string_view>();
    // Only the lookup uses the lower-cased name; the error shows the provider as given, e.g.
    // "Invalid provider: Foo".
    auto column = find_column(kSummaryKeyColumns, core::unicode::to_lower(provider));
    if (!column) return sql::fail(invalid_provider(provider));
    return column;
}

sql::Result<std::optional<std::string_view>> transcript_key_column(std::string_view provider) {
    if (provider == kKeylessTranscriptProvider) return std::optional<std::string_view>();
    auto column = find_column(kTranscriptKeyColumns, provider);
    if (!column) return sql::fail(invalid_provider(provider));
    return column;
}

// The secret box of the pool's database, opened on first need.
class ProviderKeys {
public:
    // Holds a reference to the pool, so it must not outlive it. read_key, read_config and
    // write_key each build one instance, so the box opens at most once per call.
    explicit ProviderKeys(const sql::Pool& pool) : pool_(pool) {}

    sql::Result<std::string> seal(std::string_view key) {
        auto opened = box();
        if (!opened) return sql::fail(std::move(opened).error());
        return (*opened)->seal(key);
    }

    // The stored value in the clear: sealed values opened, plain ones (from
    // an older version) as they are; a sealed value that no longer opens
    // counts as no key.
    sql::Result<std::optional<std::string>> reveal(std::optional<std::string> stored, std::string_view column) {
        // Absent values, and values that is_sealed rejects, are returned without opening the box.
        // A missing key file therefore fails only when a sealed value is met.
        if (!stored || !core::SecretBox::is_sealed(*stored)) return stored;
        auto opened = box();
        if (!opened) return sql::fail(std::move(opened).error());
        auto plain = (*opened)->unseal(*stored);
        // A failed unseal is logged and turned into no key rather than an error, so callers see
        // the same thing as for an unset key.
        if (!plain) {
            core::log::warn(kTarget, "The stored {} cannot be opened and counts as not set: {}", column,
                            plain.error().message);
            return std::optional<std::string>();
        }
        return std::optional<std::string>(std::move(*plain));
    }

private:
    sql::Result<const core::SecretBox*> box() {
        if (!box_) {
            auto opened = core::SecretBox::open(provider_key_file(pool_.path()));
            // A box that cannot be opened becomes a configuration error with its message. box_
            // stays empty, so the next call tries again.
            if (!opened) return sql::fail(sql::Error::configuration(opened.error().message));
            box_.emplace(std::move(*opened));
        }
        return &*box_;
    }

    const sql::Pool& pool_;
    std::optional<core::SecretBox> box_;
};

sql::Result<std::optional<std::string>> read_key(const sql::Pool& pool, std::string_view table,
                                                 std::string_view column) {
    // column and table come from this file's fixed tables and literals, not from the caller. A
    // missing row and a NULL value both end as no key, because value_or flattens the missing row
    // into nullopt.
    auto stored = first_column<std::optional<std::string>>(
        pool.fetch_optional(fmt::format("SELECT {} FROM {} WHERE id = '1' LIMIT 1", column, table)));
    if (!stored) return sql::fail(std::move(stored).error());
    return ProviderKeys(pool).reveal(stored->value_or(std::nullopt), column);
}

// The one row of a settings table with every key column ("…ApiKey") in the clear.
template <class Record>
sql::Result<std::optional<Record>> read_config(const sql::Pool& pool, std::string_view statement) {
    auto record = decode_optional_row<Record>(pool.fetch_optional(statement));
    // An error or a missing row is returned as it came; only a found row has its keys opened.
    if (!record || !*record) return record;
    ProviderKeys keys(pool);
    std::optional<sql::Error> failure;
    // The columns come from RowColumns<Record> directly, so each Record read this way must
    // specialise it.
    std::apply(
        [&](const auto&... columns) {
            (([&] {
                 auto& value = (**record).*(columns.member);
                 // Only optional<string> members whose column name ends in "ApiKey" are opened.
                 // After one reveal fails, the remaining columns are skipped and that error is
                 // returned.
                 if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, std::optional<std::string>>) {
                     if (failure || !columns.name.ends_with("ApiKey")) return;
                     auto plain = keys.reveal(std::move(value), columns.name);
                     if (plain) value = std::move(*plain);
                     else failure = std::move(plain).error();
                 }
             }()),
             ...);
        },
        RowColumns<Record>::columns());
    if (failure) return sql::fail(std::move(*failure));
    return record;
}

// Seals and stores one key; `seed_columns` and `seed_values` make row '1'
// when the table has none.
sql::Status write_key(const sql::Pool& pool, std::string_view table, std::string_view seed_columns,
                      std::string_view seed_values, std::string_view column, std::string_view key) {
    // Sealing comes before the statement, so a box that cannot be opened leaves the table
    // untouched.
    auto sealed = ProviderKeys(pool).seal(key);
    if (!sealed) return sql::fail(std::move(sealed).error());
    // With no row '1', the statement inserts the seed columns plus the key; otherwise ON
    // CONFLICT(id) sets only the key column. ?1 appears twice and binds the one sealed value to
    // both. Example: INSERT INTO transcript_settings (id, provider, model, "deepgramApiKey")
    // VALUES ('1', 'localWhisper', 'large-v3', ?1).
    return as_status(pool.execute(fmt::format("INSERT INTO {0} ({1}, \"{2}\") VALUES ({3}, ?1) "
                                              "ON CONFLICT(id) DO UPDATE SET \"{2}\" = ?1",
                                              table, seed_columns, column, seed_values),
                                  *sealed));
}

}  // namespace

std::filesystem::path provider_key_file(const std::string& database_path) {
    // The key file sits in the database's own directory: for "/data/app.db" it is "/data" joined
    // with kKeyFileName.
    return std::filesystem::path(database_path).parent_path() / kKeyFileName;
}

bool is_stonewisp_provider(std::string_view provider) {
    constexpr std::string_view kEngine = "stonewisp";
    // Only A–Z are folded, so a name containing any other cased letter does not match.
    if (provider.size() != kEngine.size()) return false;
    for (std::size_t i = 0; i < provider.size(); ++i) {
        const char c = provider[i];
        const char lowered = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lowered != kEngine[i]) return false;
    }
    return true;
}

sql::Result<std::optional<SettingsRecord>> SettingsRepository::get_model_config(const sql::Pool& pool) {
    return read_config<SettingsRecord>(pool, "SELECT * FROM settings LIMIT 1");
}

sql::Status SettingsRepository::save_model_config(const sql::Pool& pool, std::string_view provider,
                                                  std::string_view model, std::string_view whisper_model,
                                                  const std::optional<std::string>& endpoint) {
    // Upsert on id '1' that rewrites the four model fields and leaves any stored key columns as
    // they are.
    return as_status(pool.execute(
        "INSERT INTO settings (id, provider, model, whisperModel, ollamaEndpoint) VALUES ('1', ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET provider = excluded.provider, model = excluded.model, "
        "whisperModel = excluded.whisperModel, ollamaEndpoint = excluded.ollamaEndpoint",
        provider, model, whisper_model, endpoint));
}

sql::Result<std::optional<std::string>> SettingsRepository::get_api_key(const sql::Pool& pool,
                                                                        std::string_view provider) {
    auto column = summary_key_column(provider);
    if (!column) return sql::fail(std::move(column).error());
    // A keyless provider answers no key without touching the database.
    if (!*column) return std::optional<std::string>();
    return read_key(pool, "settings", **column);
}

sql::Status SettingsRepository::save_api_key(const sql::Pool& pool, std::string_view provider, std::string_view key) {
    auto column = summary_key_column(provider);
    if (!column) return sql::fail(std::move(column).error());
    // A key given for a keyless provider is ignored: the call succeeds and nothing is written.
    if (!*column) return {};
    // These seed values count only when row '1' does not exist yet; an existing row keeps its
    // provider and models.
    return write_key(pool, "settings", "id, provider, model, whisperModel",
                     "'1', 'openai', 'gpt-4o-2024-11-20', 'large-v3'", **column, key);
}

sql::Status SettingsRepository::delete_api_key(const sql::Pool& pool, std::string_view provider) {
    auto column = summary_key_column(provider);
    if (!column) return sql::fail(std::move(column).error());
    if (!*column) return {};
    // Deleting a key never creates the row. With no row '1', the UPDATE changes nothing and still
    // succeeds.
    return as_status(pool.execute(fmt::format("UPDATE settings SET {} = NULL WHERE id = '1'", **column)));
}

sql::Result<std::optional<TranscriptSettingsRecord>> SettingsRepository::get_transcript_config(
    const sql::Pool& pool) {
    return read_config<TranscriptSettingsRecord>(pool, "SELECT * FROM transcript_settings LIMIT 1");
}

sql::Status SettingsRepository::save_transcript_config(const sql::Pool& pool, std::string_view provider,
                                                       std::string_view model) {
    // Rewrites provider and model only; stored transcript keys stay as they are.
    return as_status(pool.execute(
        "INSERT INTO transcript_settings (id, provider, model) VALUES ('1', ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET provider = excluded.provider, model = excluded.model",
        provider, model));
}

sql::Result<std::optional<std::string>> SettingsRepository::get_transcript_api_key(const sql::Pool& pool,
                                                                                   std::string_view provider) {
    auto column = transcript_key_column(provider);
    if (!column) return sql::fail(std::move(column).error());
    if (!*column) return std::optional<std::string>();
    return read_key(pool, "transcript_settings", **column);
}

sql::Status SettingsRepository::save_transcript_api_key(const sql::Pool& pool, std::string_view provider,
                                                        std::string_view key) {
    auto column = transcript_key_column(provider);
    if (!column) return sql::fail(std::move(column).error());
    if (!*column) return {};
    return write_key(pool, "transcript_settings", "id, provider, model", "'1', 'localWhisper', 'large-v3'", **column,
                     key);
}

sql::Result<bool> SettingsRepository::seed_transcript_config(const sql::Pool& pool, std::string_view provider,
                                                             std::string_view model) {
    auto inserted = pool.execute(
        "INSERT INTO transcript_settings (id, provider, model) VALUES ('1', ?, ?) ON CONFLICT(id) DO NOTHING",
        provider, model);
    if (!inserted) return sql::fail(std::move(inserted).error());
    // True only when this call created row '1'. An existing row makes DO NOTHING change no rows,
    // giving false.
    return *inserted > 0;
}

sql::Result<bool> SettingsRepository::seed_model_config(const sql::Pool& pool, std::string_view provider,
                                                        std::string_view model, std::string_view whisper_model,
                                                        const std::optional<std::string>& endpoint) {
    auto inserted = pool.execute(
        "INSERT INTO settings (id, provider, model, whisperModel, ollamaEndpoint) VALUES ('1', ?, ?, ?, ?) "
        "ON CONFLICT(id) DO NOTHING",
        provider, model, whisper_model, endpoint);
    if (!inserted) return sql::fail(std::move(inserted).error());
    // Same rule as seed_transcript_config: false means row '1' already existed and nothing
    // changed.
    return *inserted > 0;
}

}  // namespace velmaris::database::repositories
