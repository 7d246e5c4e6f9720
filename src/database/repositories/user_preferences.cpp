/*
 * Key-value preference store over user_preferences, with typed accessors for a translation flag,
 * auto-pause settings and a paused state. The plain get, set and remove work on raw text. The
 * typed accessors build on them or on get_json and set_json, and turn access-layer errors into
 * core results. Auto-pause settings pass through sanitize_auto_pause_settings both when written
 * and when read, so stored values outside the range still come back within it.
 */
#include "database/repositories/user_preferences.hpp"

#include <algorithm>

#include "database/repositories/repository_support.hpp"

namespace velmaris::database::repositories {
namespace {

// Timeouts are kept between 1 and 99 minutes inclusive.
constexpr std::uint32_t kMinMinutes = 1;
constexpr std::uint32_t kMaxMinutes = 99;

}  // namespace

records::AutoPauseSettings sanitize_auto_pause_settings(records::AutoPauseSettings settings) {
    settings.timeout_minutes = std::clamp(settings.timeout_minutes, kMinMinutes, kMaxMinutes);
    // The paused timeout is clamped and then raised to at least the clamped timeout. Timeout 0
    // becomes 1, paused 150 becomes 99, and timeout 30 with paused 10 gives paused 30.
    settings.paused_timeout_minutes =
        std::max(std::clamp(settings.paused_timeout_minutes, kMinMinutes, kMaxMinutes), settings.timeout_minutes);
    return settings;
}

sql::Result<std::optional<std::string>> UserPreferencesRepository::get(const sql::Pool& pool, std::string_view key) {
    auto row = pool.fetch_optional("SELECT value FROM user_preferences WHERE key = ?", key);
    if (!row) return sql::fail(std::move(row).error());
    // A missing key is an empty optional, not an error.
    if (!*row) return std::optional<std::string>();
    auto value = (*row)->get<std::string>("value");
    if (!value) return sql::fail(std::move(value).error());
    return std::optional<std::string>(std::move(*value));
}

sql::Status UserPreferencesRepository::set(const sql::Pool& pool, std::string_view key, std::string_view value) {
    // On conflict only value and updated_at change. A first insert leaves updated_at to the table.
    return as_status(pool.execute(
        "INSERT INTO user_preferences (key, value) VALUES (?, ?) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = CURRENT_TIMESTAMP",
        key, value));
}

sql::Status UserPreferencesRepository::remove(const sql::Pool& pool, std::string_view key) {
    // The number of deleted rows is not checked, so removing an absent key is not reported as a
    // failure.
    return as_status(pool.execute("DELETE FROM user_preferences WHERE key = ?", key));
}

bool UserPreferencesRepository::get_translation_layer_enabled(const sql::Pool& pool) {
    auto stored = get(pool, kTranslationLayerEnabledKey);
    // Anything other than the exact text "true" reads as false. That covers a read error, a
    // missing row, "TRUE" and "1".
    return stored && *stored && **stored == "true";
}

core::Status UserPreferencesRepository::set_translation_layer_enabled(const sql::Pool& pool, bool enabled) {
    if (auto stored = set(pool, kTranslationLayerEnabledKey, enabled ? "true" : "false"); !stored)
        return core::fail("Failed to set translation_layer_enabled: " + stored.error().text());
    return core::ok();
}

core::Result<records::AutoPauseSettings> UserPreferencesRepository::get_auto_pause_settings(const sql::Pool& pool) {
    auto stored = get_json<records::AutoPauseSettings>(pool, kAutoPauseSettingsKey);
    if (!stored) return core::fail(std::move(stored).error());
    // An absent row gives the default settings, which are still passed through sanitising.
    return sanitize_auto_pause_settings(stored->value_or(records::AutoPauseSettings{}));
}

core::Status UserPreferencesRepository::set_auto_pause_settings(const sql::Pool& pool,
                                                                const records::AutoPauseSettings& settings) {
    return set_json(pool, kAutoPauseSettingsKey, sanitize_auto_pause_settings(settings));
}

core::Result<std::optional<records::PausedState>> UserPreferencesRepository::get_paused_state(const sql::Pool& pool) {
    // Returned as stored, with no sanitising, unlike the auto-pause settings.
    return get_json<records::PausedState>(pool, kAutoPausePausedStateKey);
}

core::Status UserPreferencesRepository::set_paused_state(const sql::Pool& pool, const records::PausedState& state) {
    return set_json(pool, kAutoPausePausedStateKey, state);
}

core::Status UserPreferencesRepository::clear_paused_state(const sql::Pool& pool) {
    if (auto removed = remove(pool, kAutoPausePausedStateKey); !removed)
        return core::fail("Failed to clear paused state: " + removed.error().text());
    return core::ok();
}

}  // namespace velmaris::database::repositories
