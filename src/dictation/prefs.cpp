/*
 * Reads and writes the dictation preferences through the user preferences repository, each under a
 * fixed key. Flags are stored as the text "true" or "false"; settings and the widget position go
 * through the repository's JSON helpers. Reading settings accepts an older tagged form of the
 * mode: a failed read whose error names the ActivationMode enum is retried once, after
 * with_plain_mode rewrites that value.
 */
#include "dictation/prefs.hpp"

#include <fmt/format.h>

#include "database/repositories/user_preferences.hpp"

namespace velmaris::dictation::prefs {
namespace {
using database::repositories::UserPreferencesRepository;

// A database error, a missing row and any text but exactly "true" (for example "True" or "1") all
// read as false.
bool read_flag(const database::sql::Pool& pool, std::string_view key) {
    auto stored = UserPreferencesRepository::get(pool, key);
    return stored && *stored && **stored == "true";
}

// The repository's error text follows the key, so a caller can tell which flag failed to persist.
core::Status write_flag(const database::sql::Pool& pool, std::string_view key, bool value) {
    if (auto stored = UserPreferencesRepository::set(pool, key, value ? "true" : "false"); !stored)
        return core::fail(fmt::format("Failed to persist {}: {}", key, stored.error().text()));
    return core::ok();
}
}  // namespace

bool is_enabled(const database::sql::Pool& pool) { return read_flag(pool, kEnabledKey); }
core::Status set_enabled(const database::sql::Pool& pool, bool enabled) { return write_flag(pool, kEnabledKey, enabled); }
bool is_onboarding_completed(const database::sql::Pool& pool) { return read_flag(pool, kOnboardingKey); }
core::Status set_onboarding_completed(const database::sql::Pool& pool, bool completed) {
    return write_flag(pool, kOnboardingKey, completed);
}

std::optional<core::Json> with_plain_mode(const core::Json& settings) {
    // Only a one-key object whose value is null is rewritten: {"push_to_talk": null} becomes
    // "push_to_talk", while {"a": 1} or a two-key object is refused.
    auto rewrite = [](const core::Json& mode) -> std::optional<core::Json> {
        if (!mode.is_object() || mode.size() != 1 || !mode.begin().value().is_null()) return std::nullopt;
        return core::Json(mode.begin().key());
    };
    core::Json out = settings;
    if (settings.is_object() && settings.contains("mode")) {
        auto plain = rewrite(settings["mode"]);
        if (!plain) return std::nullopt;
        out["mode"] = *plain;
        return out;
    }
    // In the array form the mode is the second element, so at least two elements are needed.
    if (settings.is_array() && settings.size() >= 2) {
        auto plain = rewrite(settings[1]);
        if (!plain) return std::nullopt;
        out[1] = *plain;
        return out;
    }
    return std::nullopt;
}

core::Result<DictationSettings> read_settings_text(std::string_view text) {
    auto read = core::record::from_text<DictationSettings>(text);
    // Any other failure is returned as it is; only an error naming the mode enum is worth a second
    // attempt.
    if (read || read.error().message.find("enum ActivationMode") == std::string::npos) return read;
    auto parsed = core::parse_json_with_positions(text);
    if (!parsed) return read;
    auto plain = with_plain_mode((*parsed)->value());
    // When no rewrite is possible the first error stands; otherwise the second read's result,
    // success or failure, is what the caller gets.
    if (!plain) return read;
    return core::record::from_text<DictationSettings>(core::to_compact_text(*plain));
}

DictationSettings load_settings(const database::sql::Pool& pool) {
    auto stored = UserPreferencesRepository::get(pool, kSettingsKey);
    if (!stored || !*stored) return DictationSettings{};
    return read_settings_text(**stored).value_or(DictationSettings{});
}

core::Status save_settings(const database::sql::Pool& pool, const DictationSettings& settings) {
    return UserPreferencesRepository::set_json(pool, kSettingsKey, settings);
}

std::optional<WidgetPosition> load_widget_position(const database::sql::Pool& pool) {
    auto stored = UserPreferencesRepository::get_json<WidgetPosition>(pool, kWidgetPositionKey);
    if (stored && *stored) return **stored;
    return std::nullopt;
}

core::Status save_widget_position(const database::sql::Pool& pool, const WidgetPosition& position) {
    return UserPreferencesRepository::set_json(pool, kWidgetPositionKey, position);
}

// Every mode other than Toggle prints as PushToTalk.
std::string_view mode_name(ActivationMode mode) { return mode == ActivationMode::Toggle ? "Toggle" : "PushToTalk"; }

}  // namespace velmaris::dictation::prefs
