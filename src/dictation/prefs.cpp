#include "dictation/prefs.hpp"

#include <fmt/format.h>

#include "database/repositories/user_preferences.hpp"

namespace velmaris::dictation::prefs {
namespace {
using database::repositories::UserPreferencesRepository;

bool read_flag(const database::sql::Pool& pool, std::string_view key) {
    auto stored = UserPreferencesRepository::get(pool, key);
    return stored && *stored && **stored == "true";
}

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

DictationSettings load_settings(const database::sql::Pool& pool) {
    auto stored = UserPreferencesRepository::get_json<DictationSettings>(pool, kSettingsKey);
    if (stored && *stored) return **stored;
    return DictationSettings{};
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

std::string_view mode_name(ActivationMode mode) { return mode == ActivationMode::Toggle ? "Toggle" : "PushToTalk"; }

}  // namespace velmaris::dictation::prefs
