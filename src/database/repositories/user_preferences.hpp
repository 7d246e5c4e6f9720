// The user's preferences: one text value per key in `user_preferences`.
//
// Values are plain text, the words "true"/"false", or the compact JSON text
// of a record (get_json / set_json). Keys are snake_case; the set in use is
// fixed by the callers (language_preference, translation_layer_enabled,
// auto_pause_settings, …). Stateless, no cache; one statement per operation.
// `get`, `set` and `remove` return the access layer's error; the others
// return readable texts that name the key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/record.hpp"
#include "core/result.hpp"
#include "database/sql/pool.hpp"
#include "records/notification_records.hpp"

namespace velmaris::database::repositories {

inline constexpr std::string_view kTranslationLayerEnabledKey = "translation_layer_enabled";
inline constexpr std::string_view kAutoPauseSettingsKey = "auto_pause_settings";
inline constexpr std::string_view kAutoPausePausedStateKey = "auto_pause_paused_state";

// Both counts clamped to 1…99, then the paused timeout raised to at least
// the timeout; the flags pass unchanged.
records::AutoPauseSettings sanitize_auto_pause_settings(records::AutoPauseSettings settings);

struct UserPreferencesRepository {
    // The stored value of `key`, nothing when no row has that key. Changes nothing.
    static sql::Result<std::optional<std::string>> get(const sql::Pool& pool, std::string_view key);
    // Upsert: a new key takes the column defaults for its times; an existing
    // one keeps `created_at` and gets a fresh `updated_at`.
    static sql::Status set(const sql::Pool& pool, std::string_view key, std::string_view value);
    // Removes the key; an absent key is no error.
    static sql::Status remove(const sql::Pool& pool, std::string_view key);

    // The stored text of `key` read as one record of type T (white space
    // around it allowed). Errors: "Database error getting {key}: …",
    // "Failed to deserialize {key}: …" (the stored row is left as it is).
    template <class T>
    static core::Result<std::optional<T>> get_json(const sql::Pool& pool, std::string_view key) {
        auto stored = get(pool, key);
        if (!stored) return core::fail(fmt::format("Database error getting {}: {}", key, stored.error().text()));
        if (!*stored) return std::optional<T>();
        auto value = core::record::from_text<T>(**stored);
        if (!value) return core::fail(fmt::format("Failed to deserialize {}: {}", key, value.error().message));
        return std::optional<T>(std::move(*value));
    }

    // Stores the record as compact JSON text (fields in declared order).
    // Error: "Database error setting {key}: …". (The program's JSON writer
    // cannot fail, so the serialising error never arises.)
    template <class T>
    static core::Status set_json(const sql::Pool& pool, std::string_view key, const T& value) {
        if (auto stored = set(pool, key, core::record::to_text(value)); !stored)
            return core::fail(fmt::format("Database error setting {}: {}", key, stored.error().text()));
        return core::ok();
    }

    // On only for the stored word "true" exactly; no row, any other text and
    // a database error all read as off.
    static bool get_translation_layer_enabled(const sql::Pool& pool);
    // Error: "Failed to set translation_layer_enabled: …".
    static core::Status set_translation_layer_enabled(const sql::Pool& pool, bool enabled);

    // The stored settings, sanitised; the default record when none are stored.
    static core::Result<records::AutoPauseSettings> get_auto_pause_settings(const sql::Pool& pool);
    // Stores the sanitised record.
    static core::Status set_auto_pause_settings(const sql::Pool& pool, const records::AutoPauseSettings& settings);

    static core::Result<std::optional<records::PausedState>> get_paused_state(const sql::Pool& pool);
    static core::Status set_paused_state(const sql::Pool& pool, const records::PausedState& state);
    // Error: "Failed to clear paused state: …".
    static core::Status clear_paused_state(const sql::Pool& pool);
};

}  // namespace velmaris::database::repositories
